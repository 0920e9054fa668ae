#pragma once

#include <cstddef>

// The descriptors of the controllers this program has open, kept where a signal handler may reach them: a
// program that crashes writes the emergency stop to each before it dies. A serial device enrols its descriptor
// when it opens and withdraws it before it closes. The practice controller has none: its drone dies with the
// program.
namespace emergency_lines {

// Where the descriptor is kept, for withdraw; -1 when every place is taken (it is then not reached).
int enrol(int fd) noexcept;
// Forgets the descriptor at slot; a slot of -1 is nothing.
void withdraw(int slot) noexcept;
// Writes bytes to every enrolled descriptor, waiting a little for a full line: only async-signal-safe calls.
void write_to_all(const char* bytes, std::size_t size) noexcept;

} // namespace emergency_lines
