// The settings grid of CVMSETDlg: its rows, the copy from the model and the checked copy back.
#include <QCheckBox>
#include <QHeaderView>
#include <QSpinBox>
#include <QTreeWidgetItem>

#include "address_text.h"
#include "cvmsetdlg.h"
#include "identity_text.h"
#include "property_grid.h"
#include "value_tables.h"
#include "vmset_messages.h"

using namespace CustomProperties;

namespace {
constexpr int kCaptionColumnWidth = 180;
// Largest password both password rows accept, eight decimal digits. Profile loading applies the
// same bound, so a password saved from the grid can be loaded again.
constexpr int kMaxPassword = 99999999;
}  // namespace

// Creates the three groups and their rows; values arrive later through DoWriteToUI. A caption is
// also the key by which Row finds a row, so changing one here means changing the same string in
// DoWriteToUI and DoReadFromUI. Captions must be unique across the groups, because the lookup is
// given no group.
void CVMSETDlg::BuildGrid() {
    using namespace vmset;
    auto& g = *grid_;
    QTreeWidgetItem* conn = g.AddGroup("Connect to a terminal using below settings...");
    // The limits 1 to 255 match the range that profile loading accepts for this key.
    g.AddRow<CBoundedNumberSubProp>(conn, "MachineID", 1, 255);
    g.AddRow<CBoundedNumberSubProp>(conn, "Communication Password", 0, kMaxPassword);
    // The choices come from the same table that profile loading matches against, so a mode read
    // from a file is one of the entries offered here.
    g.AddRow<CComboBoxExProp>(conn, "Communication Mode", mode_string());
    g.AddRow<CBoundedNumberSubProp>(conn, "Serial Port", 1, 16);
    g.AddRow<CComboBoxExProp>(conn, "Serial Baudrate", baudrate_string());
    g.AddRow<CTextProp>(conn, "IP Address");
    g.AddRow<CBoundedNumberSubProp>(conn, "TCP Port", 0, 65535);

    QTreeWidgetItem* batch = g.AddGroup("Settings for \"Batch Factory Set\"");
    // Not editable by hand, yet still part of the round trip: DoWriteToUI fills the row and a full
    // DoReadFromUI copies its value back into the model.
    g.AddRow<CFileProp>(batch, "Firmware Image Path")->SetEditable(false);
    g.AddRow<CCheckBoxProp>(batch, "Update Splash")->SetEditable(false);
    g.AddRow<CFileProp>(batch, "Splash Data File Path")->SetEditable(false);
    g.AddRow<CCheckBoxProp>(batch, "Adjust Sensor")->SetEditable(false);
    g.AddRow<CCheckBoxProp>(batch, "Increase MAC Address")->SetEditable(false);

    QTreeWidgetItem* init = g.AddGroup("Please set the initial settings");
    g.AddRow<CTextProp>(init, "Build Number")->SetEditable(false);
    g.AddRow<CTextProp>(init, "Device Model")->SetEditable(false);
    // These five texts can be edited, so a full DoReadFromUI passes each of them through
    // CheckIdentityText before it stores anything.
    for (const char* caption :
         {"Manufacturer", "Release Date", "Serial Number", "Product Name", "Product Type"})
        g.AddRow<CTextProp>(init, caption);
    for (const char* caption : {"Firmware Version", "FP Engine Version", "Maximum User Count"})
        g.AddRow<CTextProp>(init, caption)->SetEditable(false);
    g.AddRow<CComboBoxExProp>(init, "FP Sensor Type", cmostype_string());
    g.AddRow<CCheckBoxProp>(init, "Use FP Touch");
    g.AddRow<CComboBoxExProp>(init, "Touch Sensor Type", touchsensor_string());
    g.AddRow<CCheckBoxProp>(init, "Monitor Tamper");
    g.AddRow<CComboBoxExProp>(init, "Language", language_string());
    for (const char* caption :
         {"Use TCP Communication", "Use RS485 Communication", "Use USB Communication"})
        g.AddRow<CCheckBoxProp>(init, caption)->SetEditable(false);
    g.AddRow<CComboBoxExProp>(init, "U-Disk/SD-Card", udisk_string())->SetEditable(false);
    for (const char* caption :
         {"Use ID Card", "Use Wiegand", "Alarm Function", "Access Control", "Simple Lock Control"})
        g.AddRow<CCheckBoxProp>(init, caption)->SetEditable(false);
    g.AddRow<CCheckBoxProp>(init, "Output failed-wiegand");
    g.AddRow<CTextProp>(init, "Date/Time")->SetEditable(false);
    // The "(New)" suffix keeps this caption apart from "MachineID" in the connection group. That
    // row holds the number used to connect, this one the number among the initial settings.
    g.AddRow<CBoundedNumberSubProp>(init, "MachineID (New)", 1, 255);
    g.AddRow<CComboBoxExProp>(init, "Serial Baudrate (New)", baudrate_string());
    for (const char* caption : {"MAC Address", "IP Address (New)", "Subnet Mask", "Gateway"})
        g.AddRow<CTextProp>(init, caption);
    g.AddRow<CBoundedNumberSubProp>(init, "Communication Password (New)", 0, kMaxPassword);
    g.AddRow<CTextProp>(init, "Keyboard")->SetEditable(false);

    // Whole captions: the longest ("Communication Password (New)") is wider than the default.
    g.FitCaptionColumn(kCaptionColumnWidth);
    // The value column takes the width that the caption column leaves over, also when the dialog
    // is resized.
    g.header()->setStretchLastSection(true);
}

// The callers use the result without a null check, so the caption has to match one given to AddRow
// in BuildGrid character for character, and BuildGrid has to run first.
CustomProperties::GridProperty* CVMSETDlg::Row(const char* caption) const {
    return grid_->Find(QString::fromLatin1(caption));
}

// Copies the model into the grid and always returns 1. With full equal to 0 only the seven
// connection rows are refreshed and the other groups keep what they show. A new setting needs a
// row in BuildGrid, a line here and, if it can be edited, a line in DoReadFromUI.
int CVMSETDlg::DoWriteToUI(int full) {
    using vmset::IPAddr2Str;
    const CVMSetProfile& p = *p_profile;
    Row("MachineID")->SetValue(p.machine_id);
    Row("Communication Password")->SetValue(p.password);
    Row("Communication Mode")->SetValue(p.mode);
    Row("Serial Port")->SetValue(p.serial_port);
    Row("Serial Baudrate")->SetValue(p.baudrate);
    // The model holds an address as a 32-bit number with the first part in the top byte, so
    // 0xC0A801E0 appears as 192.168.1.224. DoReadFromUI parses the text back with IPAddrFromStr.
    Row("IP Address")->SetValue(IPAddr2Str(p.ip_address));
    Row("TCP Port")->SetValue(p.tcp_port);
    if (!full) return 1;
    Row("Firmware Image Path")->SetValue(p.firmware_path);
    Row("Update Splash")->SetValue(p.update_splash);
    Row("Splash Data File Path")->SetValue(p.splash_path);
    Row("Adjust Sensor")->SetValue(p.adjust_sensor);
    Row("Increase MAC Address")->SetValue(p.increase_mac);
    Row("Build Number")->SetValue(p.build_number);
    Row("Device Model")->SetValue(p.device_model);
    Row("Manufacturer")->SetValue(p.manufacturer);
    Row("Release Date")->SetValue(p.release_date);
    Row("Serial Number")->SetValue(p.serial_number);
    Row("Product Name")->SetValue(p.product_name);
    Row("Product Type")->SetValue(p.product_type);
    Row("Firmware Version")->SetValue(p.firmware_version);
    // Display only: DoReadFromUI does not copy this row back, so the model keeps its own value.
    Row("FP Engine Version")->SetValue(p.fp_engine_version);
    Row("Maximum User Count")->SetValue(p.max_user_count);
    Row("FP Sensor Type")->SetValue(p.fp_sensor_type);
    Row("Use FP Touch")->SetValue(p.use_fp_touch);
    Row("Touch Sensor Type")->SetValue(p.touch_sensor_type);
    Row("Monitor Tamper")->SetValue(p.monitor_tamper);
    Row("Language")->SetValue(p.language);
    Row("Use TCP Communication")->SetValue(p.use_tcp);
    Row("Use RS485 Communication")->SetValue(p.use_rs485);
    Row("Use USB Communication")->SetValue(p.use_usb);
    Row("U-Disk/SD-Card")->SetValue(p.udisk);
    Row("Use ID Card")->SetValue(p.use_id_card);
    Row("Use Wiegand")->SetValue(p.use_wiegand);
    Row("Alarm Function")->SetValue(p.alarm_function);
    Row("Access Control")->SetValue(p.access_control);
    Row("Simple Lock Control")->SetValue(p.simple_lock);
    Row("Output failed-wiegand")->SetValue(p.output_failed_wiegand);
    Row("Date/Time")->SetValue(p.date_time);
    Row("MachineID (New)")->SetValue(p.machine_id_new);
    Row("Serial Baudrate (New)")->SetValue(p.baudrate_new);
    Row("MAC Address")->SetValue(p.mac_address);
    Row("IP Address (New)")->SetValue(IPAddr2Str(p.ip_address_new));
    Row("Subnet Mask")->SetValue(IPAddr2Str(p.subnet_mask));
    Row("Gateway")->SetValue(IPAddr2Str(p.gateway));
    Row("Communication Password (New)")->SetValue(p.password_new);
    // Composed for display, for example "16 Keys" for a key_count of 16. DoReadFromUI leaves the
    // row alone; reading it as a number would give 0 because of the trailing word.
    Row("Keyboard")->SetValue(QStringLiteral("%1 Keys").arg(p.key_count));
    return 1;
}

// Copies the grid back into the model, returning 1 when accepted and 0 after showing a message. A
// full read checks every text that can be refused before it assigns the first model field, so a
// refusal leaves the model as it was. The short read stores the connection fields as it goes and
// parses only the address it needs.
int CVMSETDlg::DoReadFromUI(int full) {
    using vmset::ShowMessage;
    const auto text = [this](const char* caption) { return Row(caption)->GetValue().toString(); };
    // A value that does not convert to an integer reads as 0, and a ticked box held as a bool
    // reads as 1.
    const auto number = [this](const char* caption) { return Row(caption)->GetValue().toInt(); };
    // These three come from widgets outside the grid and are stored before any check, so they
    // change even when the read is refused below.
    m_initialize_all = initialize_all_->isChecked() ? 1 : 0;
    m_get_image_trigger = get_image_trigger_->isChecked() ? 1 : 0;
    m_finger_count = finger_count_edit_->value();
    CVMSetProfile& p = *p_profile;

    if (!full) {
        p.machine_id = number("MachineID");
        p.password = number("Communication Password");
        p.mode = text("Communication Mode");
        p.serial_port = number("Serial Port");
        p.baudrate = text("Serial Baudrate");
        // A serial connection needs no network address, so the read ends here. The model keeps its
        // earlier ip_address and tcp_port, and a malformed "IP Address" text is not reported.
        if (p.mode == "Serial") return 1;
        if (p.machine_id > 255) {
            ShowMessage("Invalid \"Machine ID\"!");
            return 0;
        }
        // Parsed into a local first, so that a text that fails to parse cannot disturb the stored
        // address.
        uint32_t address = 0;
        if (!vmset::IPAddrFromStr(text("IP Address"), address)) {
            ShowMessage("Invalid \"IP Address\"!");
            return 0;
        }
        p.ip_address = address;
        p.tcp_port = number("TCP Port");
        return 1;
    }

    for (const char* caption :
         {"Manufacturer", "Release Date", "Serial Number", "Product Name", "Product Type"}) {
        if (!vmset::CheckIdentityText(text(caption))) {
            ShowMessage("Exist an invalid license string!");
            return 0;
        }
    }
    // Both arrays share one order, and the assignments below rely on it: 0 is the connection
    // address, 1 the new address, 2 the mask and 3 the gateway. Reordering one means changing the
    // other and those assignments.
    uint32_t addresses[4] = {};
    const char* address_rows[4] = {"IP Address", "IP Address (New)", "Subnet Mask", "Gateway"};
    for (int i = 0; i < 4; ++i) {
        // Unlike the short read, this checks the connection address in serial mode too. The first
        // bad row ends the read, and the message names it by its caption.
        if (!vmset::IPAddrFromStr(text(address_rows[i]), addresses[i])) {
            ShowMessage(QStringLiteral("Invalid \"%1\"!").arg(address_rows[i]));
            return 0;
        }
    }
    // Parsed only to prove the text valid. The bytes are dropped, and the model stores the text as
    // it stands in the row.
    vmset::MacBytes mac{};
    if (!vmset::MacAddrFromStr(text("MAC Address"), mac)) {
        ShowMessage("Invalid \"MAC Address\"!");
        return 0;
    }

    // Everything that can be refused has passed by now, so the copy runs to its end. A new check
    // belongs above this line, or a refusal would leave the model half updated.
    p.machine_id = number("MachineID");
    p.password = number("Communication Password");
    p.mode = text("Communication Mode");
    p.serial_port = number("Serial Port");
    p.baudrate = text("Serial Baudrate");
    p.ip_address = addresses[0];
    p.tcp_port = number("TCP Port");
    p.firmware_path = text("Firmware Image Path");
    p.update_splash = number("Update Splash");
    p.splash_path = text("Splash Data File Path");
    p.adjust_sensor = number("Adjust Sensor");
    p.increase_mac = number("Increase MAC Address");
    p.build_number = text("Build Number");
    p.device_model = text("Device Model");
    p.manufacturer = text("Manufacturer");
    p.release_date = text("Release Date");
    p.serial_number = text("Serial Number");
    p.product_name = text("Product Name");
    p.product_type = text("Product Type");
    p.firmware_version = text("Firmware Version");
    p.max_user_count = text("Maximum User Count");
    p.fp_sensor_type = text("FP Sensor Type");
    p.use_fp_touch = number("Use FP Touch");
    p.touch_sensor_type = text("Touch Sensor Type");
    p.monitor_tamper = number("Monitor Tamper");
    p.language = text("Language");
    p.use_tcp = number("Use TCP Communication");
    p.use_rs485 = number("Use RS485 Communication");
    p.use_usb = number("Use USB Communication");
    p.udisk = text("U-Disk/SD-Card");
    p.use_id_card = number("Use ID Card");
    p.use_wiegand = number("Use Wiegand");
    p.alarm_function = number("Alarm Function");
    // Not final: the rule at the end of the function clears it when simple_lock is 0. A ticked
    // "Access Control" with "Simple Lock Control" off is stored as 0, while the row itself is not
    // changed here.
    p.access_control = number("Access Control");
    p.simple_lock = number("Simple Lock Control");
    p.output_failed_wiegand = number("Output failed-wiegand");
    p.date_time = text("Date/Time");
    p.machine_id_new = number("MachineID (New)");
    p.baudrate_new = text("Serial Baudrate (New)");
    p.mac_address = text("MAC Address");
    p.ip_address_new = addresses[1];
    p.subnet_mask = addresses[2];
    p.gateway = addresses[3];
    p.password_new = number("Communication Password (New)");
    // Without the simple lock the terminal has no access control either.
    if (p.simple_lock == 0) p.access_control = 0;
    return 1;
}
