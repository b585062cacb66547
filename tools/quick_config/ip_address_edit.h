// A four-octet IPv4 address field; its value has the first octet in the top byte and a blank
// octet counts as 0. An octet holds 0 to 255: a key or a paste that would make more is refused,
// and a value set another way (accessibility, automation) makes the address unreadable.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

class QLineEdit;

namespace zentrim {

class IpAddressEdit : public QWidget {
  public:
    explicit IpAddressEdit(QWidget* parent = nullptr);
    // Nothing when an octet is not a number of 0 to 255.
    std::optional<uint32_t> Address() const;
    void SetAddress(uint32_t address);
    QLineEdit* Octet(int i) const { return octets_[i]; }

  private:
    std::array<QLineEdit*, 4> octets_{};
};

}  // namespace zentrim
