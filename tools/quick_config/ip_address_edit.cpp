#include "ip_address_edit.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

namespace zentrim {

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) row->addWidget(new QLabel(".", this));
        octets_[i] = new QLineEdit(this);
        octets_[i]->setValidator(new QIntValidator(0, 255, octets_[i]));
        octets_[i]->setMaxLength(3);
        octets_[i]->setAlignment(Qt::AlignCenter);
        octets_[i]->setFixedWidth(32);
        row->addWidget(octets_[i]);
    }
}

uint32_t IpAddressEdit::Address() const {
    uint32_t a = 0;
    for (QLineEdit* o : octets_) a = a << 8 | (o->text().toUInt() & 0xFF);
    return a;
}

void IpAddressEdit::SetAddress(uint32_t a) {
    for (int i = 0; i < 4; ++i) octets_[i]->setText(QString::number((a >> (24 - 8 * i)) & 0xFF));
}

}  // namespace zentrim
