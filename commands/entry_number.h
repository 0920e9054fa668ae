#pragma once

#include <QString>

#include <optional>

// An entry's whole text read as a whole number: white space around it, an optional sign and decimal
// digits (of any script) that single underscores may separate. Nothing for "150.0", "200x" or "".
std::optional<qint64> parse_whole_number(const QString& text);

inline constexpr int power_min = 20;
inline constexpr int power_max = 500;
inline constexpr int time_min_ms = 100;
inline constexpr int time_max_ms = 10000;

int clamp_power(qint64 value);
int clamp_time(qint64 value);
