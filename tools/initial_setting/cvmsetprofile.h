// CVMSetProfile: the settings model of the initial-setting tool, shown by the grid, moved by the
// settings record and kept in profile files.
#pragma once

#include <QString>
#include <cstdint>

class CVMSetProfile {
  public:
    // Connection settings that every operation uses.
    int machine_id = 1;
    int password = 0;
    QString mode = "Ethernet";
    int serial_port = 1;
    QString baudrate = "115200";
    uint32_t ip_address = 0xC0A801E0;  // 192.168.1.224
    int tcp_port = 5005;
    // Batch factory set: model, grid and profile only.
    QString firmware_path;
    int update_splash = 0;
    QString splash_path;
    int adjust_sensor = 0;
    int increase_mac = 0;
    // The terminal's initial settings.
    QString build_number;
    QString device_model;
    QString manufacturer = "Velmora";
    QString release_date = "2012.02.09";
    QString serial_number = "VM6000-0001";
    QString product_name = "VM6000";
    QString product_type = "TR/AC";
    QString firmware_version = "VM6000 v1.0";
    QString fp_engine_version = "Velmora FINGER 3.0";
    QString max_user_count = "1000";
    QString fp_sensor_type = "HRW562 (QL2719)";
    QString language = "Language02";
    QString udisk = "No use";
    int use_tcp = 1;
    int use_rs485 = 1;
    int use_usb = 1;
    int use_id_card = 0;
    int use_wiegand = 1;
    int alarm_function = 1;
    int access_control = 1;
    int simple_lock = 1;
    int output_failed_wiegand = 0;
    QString date_time;
    // The terminal's own identity, as read or to be written.
    int machine_id_new = 1;
    QString baudrate_new = "115200";
    QString mac_address = "02-5A-3C-71-0E-94";
    int device_port = 0;  // the TCP port last read from the terminal
    uint32_t ip_address_new = 0xC0A801E0;
    uint32_t subnet_mask = 0xFFFFFF00;
    uint32_t gateway = 0xC0A80101;
    int password_new = 0;
    int use_fp_touch = 0;
    QString touch_sensor_type = "Onboard";
    int monitor_tamper = 1;
    int key_count = 16;

    // The largest profile and profile line that Load reads. A real profile is at most about
    // 9.4 KB, its longest lines the two paths (up to 4095 bytes each, 4148 with their key), so
    // anything past these is no profile.
    static constexpr qint64 kMaxFileBytes = 64 * 1024;
    static constexpr qint64 kMaxLineBytes = 16 * 1024;

    // Profile files: 0 when the file cannot be opened (or read), else 1. Load also gives 0, with
    // the reason in `refusal`, for a file or a line past the limits above; the model is then
    // unchanged, and no more of the file than the limit was read.
    int Save(const QString& path) const;
    int Load(const QString& path, QString* refusal = nullptr);

    bool operator==(const CVMSetProfile&) const = default;
};
