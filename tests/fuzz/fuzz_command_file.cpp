// The command file reader: whatever it accepts goes on the wire as one line whose words the list sees as the
// controller does; written and read again, it gives the same commands, and writing those gives the same bytes.
#include "coding/command_file.h"
#include "tests/fuzz/fuzz_check.h"

#include <algorithm>
#include <cmath>

namespace {

bool same_wait(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

bool same_items(const QList<QueueItem>& a, const QList<QueueItem>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].cmd != b[i].cmd || a[i].desc != b[i].desc || !same_wait(a[i].wait, b[i].wait))
            return false;
    }
    return true;
}

// No control character and no white space but the plain space: the line the controller gets is the one the list
// shows.
bool sendable(const QString& cmd) {
    return std::none_of(cmd.begin(), cmd.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control || (c.isSpace() && c != u' '); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CommandFileContents first = read_command_file(fuzz_bytes(data, size));
    if (!first.ok)
        return 0;
    fuzz_check(first.items.size() <= command_file_command_limit, "a file holds at most the command limit");
    for (const QueueItem& item : first.items)
        fuzz_check(sendable(item.cmd), "a command holds no control character and no white space but spaces", item.cmd);
    const QByteArray written = write_command_file(first.items);
    const CommandFileContents second = read_command_file(written);
    fuzz_check(second.ok, "what the reader took, written, is read again", second.error);
    fuzz_check(same_items(first.items, second.items), "written and read again, the same commands",
               QString::fromUtf8(written));
    fuzz_check(write_command_file(second.items) == written, "written twice, the same bytes",
               QString::fromUtf8(written));
    return 0;
}
