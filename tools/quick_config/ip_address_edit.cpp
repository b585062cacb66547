#include "ip_address_edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

namespace zentrim {

namespace {

// Up to three digits worth at most 255: a key that would make more is refused, so a typed
// octet can never stand for another address.
class OctetValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        if (input.size() > 3) return Invalid;
        for (const QChar c : input)
            if (!c.isDigit() || c.unicode() > '9') return Invalid;
        return input.isEmpty() || input.toInt() <= 255 ? Acceptable : Invalid;
    }
};

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) row->addWidget(new QLabel(".", this));
        octets_[i] = new QLineEdit(this);
        octets_[i]->setValidator(new OctetValidator(octets_[i]));
        octets_[i]->setMaxLength(3);
        octets_[i]->setAlignment(Qt::AlignCenter);
        octets_[i]->setFixedWidth(32);
        row->addWidget(octets_[i]);
    }
    // The octets and their dots keep their own widths; a wider cell leaves room beside them
    // instead of spreading them apart.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

std::optional<uint32_t> IpAddressEdit::Address() const {
    uint32_t a = 0;
    for (QLineEdit* o : octets_) {
        const QString text = o->text();
        bool ok = text.isEmpty();
        const uint32_t octet = ok ? 0 : text.toUInt(&ok);
        // A blank octet is 0; anything else must be a plain number the octet can hold.
        if (!ok || octet > 255 || text.size() > 3 || text.startsWith(u'+')) return std::nullopt;
        a = a << 8 | octet;
    }
    return a;
}

void IpAddressEdit::SetAddress(uint32_t a) {
    for (int i = 0; i < 4; ++i) octets_[i]->setText(QString::number((a >> (24 - 8 * i)) & 0xFF));
}

}  // namespace zentrim
