/*
 * Runs a dialog that reads or writes one parameter of one controller at a time. Combo3 selects the
 * controller, Combo2 the parameter and CboTime one of that parameter's values, while
 * LableOperation shows the result. Combo2_Click refills CboTime whenever the parameter changes.
 * cmdMode2_Click reads and cmdMode3_Click writes; both check the choices with Chosen, resolve the
 * controller and then let the parameter's kind decide which device call is made.
 */
#include "controllers/f_setsystemmanagement.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/form_font.h"
#include "config/form_widgets.h"
#include "config/message_box.h"
#include "config/mod_languagetable.h"
#include "config/mod_mutilanguage.h"
#include "controllers/device_parameters.h"
#include "data/controller_handle.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"

using controllers::Parameter;
using controllers::ParameterKind;

namespace {

using Mod_LanguageTable::Text;

QLabel* Caption(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    return label;
}

// Any result other than 0 counts as success. k must be the controller the call was made for, as
// the failure text is asked for by its number.
QString Outcome(int k, int32_t result) {
    return result ? QStringLiteral("OK") : Mod_TQ7000::FailureText(k);
}

}  // namespace

F_SetSystemManagement::F_SetSystemManagement(QWidget* parent) : DeviceWindow(parent) {
    setObjectName(QStringLiteral("F_SetSystemManagement"));
    // With these hints the title bar has a caption but no close button, so the dialog is left
    // through cmdExit or the Escape key.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Combo3 = new QComboBox(this);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    Combo2 = new QComboBox(this);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    CboTime = new QComboBox(this);
    CboTime->setObjectName(QStringLiteral("CboTime"));
    LableOperation = new QLabel(this);
    LableOperation->setObjectName(QStringLiteral("LableOperation"));
    LableOperation->setFrameShape(QFrame::Box);
    LableOperation->setAlignment(Qt::AlignCenter);
    LableOperation->setMinimumWidth(260);
    for (QComboBox* c : {Combo3, Combo2, CboTime}) c->setMinimumWidth(260);

    auto* fields = new QGridLayout;
    // Captions and controls are paired by position, so both arrays must keep the same order and
    // length.
    const char* captions[] = {"SSPanel1_0", "SSPanelComm_0", "SSPanel2_4", "SSPanel2_5"};
    QWidget* controls[] = {Combo3, Combo2, CboTime, LableOperation};
    for (int r = 0; r < 4; ++r) {
        fields->addWidget(Caption(captions[r], this), r, 0);
        fields->addWidget(controls[r], r, 1);
    }
    cmdMode2 = NamedButton(this, "cmdMode2");
    cmdMode3 = NamedButton(this, "cmdMode3");
    cmdExit = NamedButton(this, "cmdExit");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdMode2);
    buttons->addWidget(cmdMode3);
    buttons->addStretch();
    buttons->addWidget(cmdExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // Connected before Form_Load on purpose: filling Combo2 there emits the signal, and that is
    // how CboTime gets its first values.
    connect(Combo2, &QComboBox::currentIndexChanged, this, [this] { Combo2_Click(); });
    connect(cmdMode2, &QPushButton::clicked, this, [this] { cmdMode2_Click(); });
    connect(cmdMode3, &QPushButton::clicked, this, [this] { cmdMode3_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);
    Form_Load();
}

void F_SetSystemManagement::Form_Load() {
    Mod_MutiLanguage::SetLanguage_SetSystemManagement(this);
    ApplyFormFont(this);
    // Entries are added in parameter order, so a position in Combo2 can be passed straight to
    // Parameter().
    for (int p = 0; p < controllers::kParameterCount; ++p) Combo2->addItem(Parameter(p).entry);
    Combo2->setCurrentIndex(2);
    // "None" takes position 0, which makes the position of each controller equal to its number in
    // the 1-based table. The read and write handlers use it that way.
    Combo3->addItem(QStringLiteral("None"));
    const site::ControllerTable& t = site::Controllers();
    // The count is held between 0 and the size of the table, so a wrong count cannot take the loop
    // past the last entry.
    const int count = qBound(0, static_cast<int>(t.ControllerCount), site::kMaxControllers);
    for (int k = 1; k <= count; ++k) Combo3->addItem(t.ID[k] + u'(' + t.ControllerName[k] + u')');
    Combo3->setCurrentIndex(0);
}

// Clearing first drops the old parameter's values. After the refill the first value is selected,
// or none if the parameter has no values.
void F_SetSystemManagement::Combo2_Click() {
    CboTime->clear();
    CboTime->addItems(Parameter(Combo2->currentIndex()).values);
}

// Position 0 is the empty choice in both boxes, and -1 means no selection; either one brings up a
// message. The controller is checked first, so only one message appears at a time.
bool F_SetSystemManagement::Chosen() {
    if (Combo3->currentIndex() <= 0) {
        ShowMessage(Text(70));
        return false;
    }
    if (Combo2->currentIndex() <= 0) {
        ShowMessage(Text(78));
        return false;
    }
    return true;
}

// Reads the chosen parameter. The old result is cleared before the checks, so a refused attempt
// does not leave an earlier "OK" on display.
void F_SetSystemManagement::cmdMode2_Click() {
    LableOperation->clear();
    if (!Chosen()) return;
    const int k = Combo3->currentIndex();
    const controllers::DeviceParameter& p = Parameter(Combo2->currentIndex());
    const device::ControllerHandle c = device::Resolve(k);
    switch (p.kind) {
        case ParameterKind::Info: {
            int32_t value = 0;
            // A failed read leaves no value to show: nothing is selected.
            CboTime->setCurrentIndex(-1);
            // The element is tested before it is used, so a controller without one gives the same
            // failure text as a failed read.
            if (!c.element || !c.element->GetDeviceInfo(c.machine, p.index, value)) {
                LableOperation->setText(Mod_TQ7000::FailureText(k));
                return;
            }
            // The device's number is looked up among the listed values. One that is not listed
            // still counts as read: it appears as "OK (7)", for example, and CboTime stays without
            // a selection.
            if (const auto position = controllers::PositionOf(p, value)) {
                CboTime->setCurrentIndex(*position);
                LableOperation->setText(QStringLiteral("OK"));
            } else {
                LableOperation->setText(QStringLiteral("OK (%1)").arg(value));
            }
            return;
        }
        case ParameterKind::Clock: {
            int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, weekday = 0;
            if (!c.element || !c.element->GetDeviceTime(c.machine, year, month, day, hour, minute,
                                                        second, weekday)) {
                LableOperation->setText(Text(16));
                return;
            }
            const QString date =
                QLocale::system().toString(QDate(year, month, day), QLocale::ShortFormat);
            // The date follows the system's short format while the time is put together by hand,
            // with only minutes and seconds padded: 9:05:07.
            LableOperation->setText(Text(17) + u'(' + date + u' ' + QString::number(hour) +
                                    QStringLiteral(":%1:%2)")
                                        .arg(minute, 2, 10, QLatin1Char('0'))
                                        .arg(second, 2, 10, QLatin1Char('0')));
            return;
        }
        case ParameterKind::Counter: {
            int32_t value = 0;
            // The value is read only if the element exists. A counter has its result shown in the
            // label alone; CboTime is not touched.
            const bool ok = c.element && c.element->GetDeviceStatus(c.machine, p.index, value);
            LableOperation->setText(ok ? QString::number(value) : Mod_TQ7000::FailureText(k));
            return;
        }
        case ParameterKind::None:
        case ParameterKind::Separator:
            return;
    }
}

// Writes the chosen parameter, with the same checks as reading. Info parameters take their value
// from CboTime; the clock does not use it.
void F_SetSystemManagement::cmdMode3_Click() {
    LableOperation->clear();
    if (!Chosen()) return;
    const int k = Combo3->currentIndex();
    const controllers::DeviceParameter& p = Parameter(Combo2->currentIndex());
    const device::ControllerHandle c = device::Resolve(k);
    switch (p.kind) {
        case ParameterKind::Info: {
            // A read-only parameter is turned down here, before any call to the device.
            if (!p.writable) {
                LableOperation->setText(Text(281));
                return;
            }
            // No value is selected after a failed read or after one whose value is not in the
            // list, so writing straight afterwards asks for a choice instead of sending -1 plus
            // the offset.
            const int position = CboTime->currentIndex();
            if (position < 0) {
                ShowMessage(Text(173) + u' ' + Text(272));
                return;
            }
            // The offset turns a list position into the device's number: with an offset of 1,
            // position 3 is sent as 4. A missing element counts as result 0 and so shows the
            // failure text.
            LableOperation->setText(Outcome(
                k,
                c.element ? c.element->SetDeviceInfo(c.machine, p.index, position + p.offset) : 0));
            return;
        }
        case ParameterKind::Clock:
            LableOperation->setText(
                Outcome(k, c.element ? c.element->SetDeviceTime(c.machine) : 0));
            return;
        // Separators and counters cannot be written, so the user is told in a message and the
        // label stays empty.
        case ParameterKind::Separator:
        case ParameterKind::Counter:
            ShowMessage(Text(282));
            return;
        case ParameterKind::None:
            return;
    }
}
