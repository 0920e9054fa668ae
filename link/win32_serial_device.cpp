/*
 * Opens, configures, reads and writes a COM port with synchronous Win32 calls, and lists the ports
 * present through SetupAPI. open stores the handle as soon as it has one, then applies the line
 * settings and a zero read time-out; a failure after that goes through close, so the object ends
 * up either fully set up or closed. write and read_some need that handle and report a failed
 * system call in the system's own words. The time-out last applied is remembered beside the handle
 * and is forgotten with it.
 */
#include "link/win32_serial_device.h"

#include "link/com_port_rules.h"

#include <windows.h>
// initguid.h first: it makes devguid.h define the class GUIDs rather than only declare them.
#include <devguid.h>
#include <initguid.h>
#include <setupapi.h>

#include <algorithm>
#include <vector>

namespace {

// The "Ports" device setup class (COM and LPT ports), GUID_DEVCLASS_PORTS.
constexpr GUID ports_device_class = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// The system allocates the message buffer itself, hence the pointer to a pointer and the
// LocalFree. System messages end in a line break, which trimmed() removes; a code without a
// message gives its number instead.
QString system_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, length).trimmed() : QString();
    LocalFree(buffer);
    if (text.isEmpty())
        text = QStringLiteral("system error %1").arg(code);
    return text;
}

// Call it straight after the failed call: a later system call, such as the CloseHandle in close(),
// may replace the last error. It returns false so that a caller can return its result directly.
bool fail_with_last_error(QString* error) {
    if (error)
        *error = system_error_text(GetLastError());
    return false;
}

HANDLE as_handle(void* handle) {
    return static_cast<HANDLE>(handle);
}

// Fields not set here keep what GetCommState read from the driver, so dcb must be filled before
// this call.
void copy_line_settings(const ComLineSettings& settings, DCB& dcb) {
    dcb.BaudRate = settings.baud_rate;
    dcb.ByteSize = settings.byte_size;
    dcb.Parity = settings.parity;
    dcb.StopBits = settings.stop_bits;
    dcb.fBinary = settings.binary;
    dcb.fParity = settings.parity_check;
    dcb.fOutxCtsFlow = settings.cts_flow;
    dcb.fOutxDsrFlow = settings.dsr_flow;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = settings.xon_xoff;
    dcb.fInX = settings.xon_xoff;
    dcb.fDtrControl = settings.dtr_on ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    dcb.fRtsControl = settings.rts_on ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = settings.abort_on_error;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
}

COMMTIMEOUTS to_comm_timeouts(const ComTimeouts& timeouts) {
    COMMTIMEOUTS result{};
    result.ReadIntervalTimeout = timeouts.read_interval;
    result.ReadTotalTimeoutMultiplier = timeouts.read_total_multiplier;
    result.ReadTotalTimeoutConstant = timeouts.read_total_constant;
    result.WriteTotalTimeoutMultiplier = timeouts.write_total_multiplier;
    result.WriteTotalTimeoutConstant = timeouts.write_total_constant;
    return result;
}

QString device_text_property(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    std::vector<wchar_t> buffer(256);
    DWORD needed = 0;
    while (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr,
                                              reinterpret_cast<BYTE*>(buffer.data()),
                                              static_cast<DWORD>(buffer.size() * sizeof(wchar_t)), &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size() * sizeof(wchar_t))
            return {};
        // needed counts bytes: 600 bytes become 301 characters, one more than asked for, which
        // leaves a zero at the end. The loop then asks again; the test above ends it when a larger
        // buffer would not help.
        buffer.resize(needed / sizeof(wchar_t) + 1);
    }
    return QString::fromWCharArray(buffer.data());
}

QString device_port_name(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    // This call reports failure as INVALID_HANDLE_VALUE, not as a null key.
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t name[64] = {};
    DWORD size = sizeof(name) - sizeof(wchar_t); // room for the terminator the registry may leave out
    DWORD type = 0;
    const LONG status = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return {};
    return QString::fromWCharArray(name);
}

} // namespace

Win32SerialDevice::~Win32SerialDevice() {
    close();
}

bool Win32SerialDevice::open(const QString& port_name, qint32 baud_rate, QString* error) {
    // Reopening drops the old port first, even when the new name or baud rate then proves invalid.
    close();
    const QString path = com_device_path(port_name);
    const std::optional<ComLineSettings> settings = com_line_settings(baud_rate);
    if (path.isEmpty() || !settings) {
        if (error)
            *error = path.isEmpty() ? QStringLiteral("no port name") : QStringLiteral("invalid baud rate");
        return false;
    }
    // Share mode 0 makes the port exclusive, and without FILE_FLAG_OVERLAPPED each ReadFile and
    // WriteFile blocks until it is done or timed out.
    const HANDLE opened = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return fail_with_last_error(error);
    handle = opened;

    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(opened, &dcb)) {
        fail_with_last_error(error);
        close();
        return false;
    }
    copy_line_settings(*settings, dcb);
    if (!SetCommState(opened, &dcb)) {
        fail_with_last_error(error);
        close();
        return false;
    }
    if (!apply_read_timeout(std::chrono::milliseconds(0), error)) {
        close();
        return false;
    }
    return true;
}

bool Win32SerialDevice::apply_read_timeout(std::chrono::milliseconds timeout, QString* error) {
    // A poll that asks for the same time-out again costs no system call here.
    if (applied_timeout == timeout)
        return true;
    COMMTIMEOUTS timeouts = to_comm_timeouts(com_timeouts(timeout));
    if (!SetCommTimeouts(as_handle(handle), &timeouts))
        return fail_with_last_error(error);
    applied_timeout = timeout;
    return true;
}

bool Win32SerialDevice::write(const QByteArray& bytes, QString* error) {
    if (!handle) {
        if (error)
            *error = QStringLiteral("port not open");
        return false;
    }
    qsizetype sent = 0;
    // WriteFile may take only part: if 4 of 10 bytes go out, the next round sends the remaining 6
    // from offset 4. After a failure some bytes may already have been sent.
    while (sent < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(bytes.size() - sent);
        if (!WriteFile(as_handle(handle), bytes.constData() + sent, chunk, &written, nullptr))
            return fail_with_last_error(error);
        // Success with nothing written is how a write time-out shows; without this return the loop
        // would try again for as long as the port takes nothing.
        if (written == 0) {
            if (error)
                *error = QStringLiteral("write timed out");
            return false;
        }
        sent += written;
    }
    return true;
}

std::optional<QByteArray> Win32SerialDevice::read_some(std::chrono::milliseconds timeout, qsizetype max_bytes,
                                                       QString* error) {
    if (!handle) {
        if (error)
            *error = QStringLiteral("port not open");
        return std::nullopt;
    }
    if (!apply_read_timeout(timeout, error))
        return std::nullopt;
    // A max_bytes of 0 or less is raised to 1, so a caller that has no room must not call at all.
    // The bytes start uninitialized; truncate below cuts off those ReadFile did not fill.
    QByteArray bytes(std::max<qsizetype>(max_bytes, 1), Qt::Uninitialized);
    DWORD got = 0;
    if (!ReadFile(as_handle(handle), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
        fail_with_last_error(error);
        return std::nullopt;
    }
    // A port whose device went away (a pulled adapter, a hung-up line) may go on reading as silence;
    // asking for its error state is what fails then.
    DWORD line_errors = 0;
    COMSTAT status{};
    if (got == 0 && !ClearCommError(as_handle(handle), &line_errors, &status)) {
        fail_with_last_error(error);
        return std::nullopt;
    }
    bytes.truncate(got);
    return bytes;
}

void Win32SerialDevice::close() {
    if (!handle)
        return;
    CloseHandle(as_handle(handle));
    handle = nullptr;
    // The next port needs time-outs of its own; a remembered value would make apply_read_timeout
    // skip setting them.
    applied_timeout.reset();
}

QList<PortDescription> list_com_ports() {
    QList<PortDescription> ports;
    HDEVINFO devices = SetupDiGetClassDevsW(&ports_device_class, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return ports;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    // The index runs until SetupDiEnumDeviceInfo returns false, which is how the end of the list
    // shows. Devices for which com_port_from_device returns nothing are left out.
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const std::optional<PortDescription> port = com_port_from_device(
            device_port_name(devices, device), device_text_property(devices, device, SPDRP_FRIENDLYNAME),
            device_text_property(devices, device, SPDRP_DEVICEDESC));
        if (port)
            ports.append(*port);
    }
    SetupDiDestroyDeviceInfoList(devices);
    return ports;
}
