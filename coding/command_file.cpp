#include "coding/command_file.h"

#include "coding/command_list.h"
#include "i18n/language_table.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace {

// ---- Waits as text -------------------------------------------------------------------------------------------

// The shortest decimal digits that read back as the value, and the power of ten of the first digit.
struct ShortestDigits {
    std::string digits;
    int exponent = 0;
};

ShortestDigits shortest_digits(double magnitude) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    const std::string_view text(buffer, end - buffer); // "1.2345e+20", "5e-324"
    const auto e = text.find('e');
    ShortestDigits result;
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            result.digits += c;
        }
    }
    auto exponent_text = text.substr(e + 1);
    if (exponent_text.front() == '+') {
        exponent_text.remove_prefix(1);
    }
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), result.exponent);
    return result;
}

// 1e-05, 1.5e-07, 1e+16, 1.2345e+20: a point only when there is more than one digit, the exponent with its sign
// and at least two digits.
std::string exponent_layout(const ShortestDigits& d) {
    std::string text = d.digits.substr(0, 1);
    if (d.digits.size() > 1) {
        text += '.' + d.digits.substr(1);
    }
    const std::string exponent_digits = std::to_string(std::abs(d.exponent));
    text += d.exponent < 0 ? "e-" : "e+";
    text += std::string(exponent_digits.size() < 2 ? 1 : 0, '0') + exponent_digits;
    return text;
}

// 0.0001, 0.3, 7.0, 123456.789, 1000000000000000.0.
std::string fixed_layout(const ShortestDigits& d) {
    if (d.exponent < 0) {
        return "0." + std::string(-d.exponent - 1, '0') + d.digits;
    }
    const auto integer_length = static_cast<std::size_t>(d.exponent) + 1;
    if (d.digits.size() <= integer_length) {
        return d.digits + std::string(integer_length - d.digits.size(), '0') + ".0";
    }
    return d.digits.substr(0, integer_length) + '.' + d.digits.substr(integer_length);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads digits with single underscores between them from text at pos and appends the digits to out.
// False when there is no digit at pos.
bool read_digits(std::string_view text, std::size_t& pos, std::string& out) {
    if (pos >= text.size() || !is_digit(text[pos])) {
        return false;
    }
    while (pos < text.size()) {
        if (is_digit(text[pos])) {
            out += text[pos++];
        } else if (text[pos] == '_' && pos + 1 < text.size() && is_digit(text[pos + 1])) {
            ++pos;
        } else {
            break;
        }
    }
    return true;
}

// The number, without underscores, in the form std::from_chars reads; nothing when text is not one.
std::optional<std::string> compact_number(std::string_view text) {
    std::size_t pos = 0;
    std::string number;
    const bool has_integer = read_digits(text, pos, number);
    bool has_fraction = false;
    if (pos < text.size() && text[pos] == '.') {
        number += text[pos++];
        has_fraction = read_digits(text, pos, number);
    }
    if (!has_integer && !has_fraction) {
        return std::nullopt;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        number += 'e';
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            number += text[pos++];
        }
        if (!read_digits(text, pos, number)) {
            return std::nullopt;
        }
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return number;
}

// A number too large or too small for a double: infinity or zero, told apart by the power of ten of its first
// non-zero digit (a zero mantissa is never out of range).
double out_of_range_value(const std::string& number) {
    const auto e = number.find('e');
    const std::string_view mantissa = std::string_view(number).substr(0, e);
    long long exponent = 0;
    if (e != std::string::npos) {
        std::size_t pos = e + 1;
        const bool negative = number[pos] == '-';
        pos += number[pos] == '+' || number[pos] == '-';
        for (; pos < number.size() && exponent < 1'000'000'000; ++pos) {
            exponent = exponent * 10 + (number[pos] - '0');
        }
        exponent = negative ? -exponent : exponent;
    }
    const auto first_digit = mantissa.find_first_not_of("0.");
    if (first_digit == std::string_view::npos) {
        return 0.0;
    }
    const auto point = static_cast<long long>(std::min(mantissa.find('.'), mantissa.size()));
    const auto first = static_cast<long long>(first_digit);
    const long long order = (first < point ? point - first - 1 : point - first) + exponent;
    return order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

std::optional<double> parse_magnitude(QStringView text) {
    if (text.compare(u"inf", Qt::CaseInsensitive) == 0 || text.compare(u"infinity", Qt::CaseInsensitive) == 0) {
        return std::numeric_limits<double>::infinity();
    }
    if (text.compare(u"nan", Qt::CaseInsensitive) == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    for (QChar c : text) {
        if (c.unicode() > 0x7f) {
            return std::nullopt;
        }
    }
    const QByteArray ascii = text.toLatin1();
    const auto number = compact_number(std::string_view(ascii.constData(), ascii.size()));
    if (!number) {
        return std::nullopt;
    }
    double value = 0;
    const auto result = std::from_chars(number->data(), number->data() + number->size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        return out_of_range_value(*number);
    }
    if (result.ec != std::errc() || result.ptr != number->data() + number->size()) {
        return std::nullopt;
    }
    return value;
}

// ---- Writing -------------------------------------------------------------------------------------------------

QByteArray escaped(const QString& text) {
    QByteArray out;
    for (char c : text.toUtf8()) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\n':
            out += "\r\n";
            break;
        case '\r':
            // A raw CR would read back as a line feed; the reference reads back as the CR itself.
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray element(const char* name, const QByteArray& content) {
    return QByteArray("<") + name + '>' + content + "</" + name + '>';
}

// ---- Reading -------------------------------------------------------------------------------------------------

// Why a file is refused; thrown inside the reader and caught at its edge.
struct Refusal {
    QString reason;
};

// The XML reader checks each attribute of an element against all the others before it hands the element
// over, so its work grows with the square of an element's attributes. The format has none; a hand-made file
// may carry a few.
constexpr int attribute_limit = 16;
// Elements nested deeper than this: a command list nests three levels.
constexpr int nesting_limit = 256;

// A list line is laid out whole, and a very long one holds the window for seconds; a real command is a word
// and a few numbers, a description a few words.
constexpr qsizetype text_limit = 1000;

// A character a reader cannot see in a refusal: a control character, a format character, and white space
// other than the plain space.
bool is_invisible(char32_t c) {
    const auto category = QChar::category(c);
    return c != U' ' &&
           (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Space ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph);
}

// The text with its invisible characters written as escapes (\t, \n, \r, \u0085, \U000E0001) and a backslash
// doubled, so that a refusal shows what the file holds.
QString visible(QStringView text) {
    QString shown;
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\\') {
            shown += QStringLiteral("\\\\");
        } else if (c == U'\t' || c == U'\n' || c == U'\r') {
            shown += u'\\';
            shown += c == U'\t' ? u't' : c == U'\n' ? u'n' : u'r';
        } else if (is_invisible(c)) {
            const bool wide = c > 0xFFFF;
            shown += (wide ? QStringLiteral("\\U") : QStringLiteral("\\u")) +
                     QString::number(uint(c), 16).toUpper().rightJustified(wide ? 8 : 4, u'0');
        } else {
            shown += QString::fromUcs4(&c, 1);
        }
    }
    return shown;
}

Refusal size_refusal() {
    return {QStringLiteral("the file is larger than %1 KiB, the limit for a command list")
                .arg(command_file_size_limit / 1024)};
}

// ---- Decoding ------------------------------------------------------------------------------------------------

// The encoding named in the XML declaration of a file that starts in ASCII; empty when it names none.
QByteArray declared_encoding(const QByteArray& bytes) {
    if (!bytes.startsWith("<?xml")) {
        return {};
    }
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0) {
        return {};
    }
    const QRegularExpression encoding(QStringLiteral(R"(\sencoding\s*=\s*(["'])([A-Za-z][A-Za-z0-9._-]*)\1)"));
    return encoding.match(QString::fromLatin1(bytes.first(end))).captured(2).toLatin1();
}

// The file's text, decoded as an XML reader would: UTF-16 and UTF-32 by their byte-order mark or the layout of
// the first '<', UTF-8 by its mark, else the declared encoding, else UTF-8. The markup is checked and parsed
// on this text, so both see the same characters whatever the encoding.
QString decoded_text(const QByteArray& bytes) {
    const auto detected = QStringDecoder::encodingForData(bytes, u'<');
    const QByteArray declared = detected ? QByteArray() : declared_encoding(bytes);
    QStringDecoder decoder = declared.isEmpty() ? QStringDecoder(detected.value_or(QStringConverter::Utf8))
                                                : QStringDecoder(declared.constData());
    if (!decoder.isValid()) {
        throw Refusal{QStringLiteral("the encoding %1 is not supported").arg(QLatin1String(declared))};
    }
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        throw Refusal{QStringLiteral("the file is not valid %1 text").arg(QLatin1String(decoder.name()))};
    }
    return text;
}

// ---- Checking the markup before it is parsed -----------------------------------------------------------------

// Walks the markup the way an XML parser meets it, without building anything, and refuses what would make the
// parser's work grow faster than the file or last long: an element with more than attribute_limit attributes,
// elements nested deeper than nesting_limit, and
// declarations in the document type (the defaults of an attribute-list declaration are copied into every
// element it names, and declared entities expand). On a well-formed file it sees every start tag the parser
// sees; on a malformed one the parser stops at the first fault, before anything it could miss.
class MarkupCheck {
public:
    explicit MarkupCheck(QStringView text) : text(text) {}

    void run() const {
        for (qsizetype at = text.indexOf(u'<'); at >= 0 && at < text.size(); at = text.indexOf(u'<', at)) {
            at = after_markup(at + 1);
        }
    }

private:
    // at: just after a '<'. Returns the position after the markup it opens.
    qsizetype after_markup(qsizetype at) const {
        const QStringView rest = text.sliced(at);
        if (rest.startsWith(u"!--")) {
            return past(u"-->", at + 3);
        }
        if (rest.startsWith(u"![CDATA[")) {
            return past(u"]]>", at + 8);
        }
        if (rest.startsWith(u'?')) {
            return past(u"?>", at + 1);
        }
        if (rest.startsWith(u'!')) {
            return after_document_type(at + 1);
        }
        if (rest.startsWith(u'/')) {
            --depth;
            return past(u">", at + 1);
        }
        const qsizetype end = after_start_tag(at);
        const bool empty_element = end >= 2 && end <= text.size() && text.sliced(end - 2, 2) == u"/>";
        if (!empty_element && ++depth > nesting_limit) {
            throw Refusal{QStringLiteral("line %1: elements are nested deeper than %2 levels")
                              .arg(text.first(at).count(u'\n') + 1)
                              .arg(nesting_limit)};
        }
        return end;
    }

    // The position after the next end, or the end of the text.
    qsizetype past(QStringView end, qsizetype from) const {
        const qsizetype found = text.indexOf(end, from);
        return found < 0 ? text.size() : found + end.size();
    }

    // at: on an opening quote. Returns the position of the closing one.
    qsizetype closing_quote(qsizetype at) const {
        const qsizetype found = text.indexOf(text[at], at + 1);
        return found < 0 ? text.size() : found;
    }

    // Each attribute has one '=' outside its quoted value.
    qsizetype after_start_tag(qsizetype at) const {
        int attributes = 0;
        for (qsizetype i = at; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'"' || c == u'\'') {
                i = closing_quote(i);
            } else if (c == u'=' && ++attributes > attribute_limit) {
                throw too_many_attributes(at);
            } else if (c == u'>') {
                return i + 1;
            } else if (c == u'<') {
                return i; // not well-formed: the parser stops here
            }
        }
        return text.size();
    }

    // at: just after "<!" outside a comment or CDATA section: the document type, with its quoted identifiers
    // and its internal subset.
    qsizetype after_document_type(qsizetype at) const {
        for (qsizetype i = at; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'"' || c == u'\'') {
                i = closing_quote(i);
            } else if (c == u'[') {
                i = internal_subset_end(i + 1);
            } else if (c == u'>') {
                return i + 1;
            }
        }
        return text.size();
    }

    // at: just after the '[' of the internal subset. Returns the position of its ']'.
    qsizetype internal_subset_end(qsizetype at) const {
        for (qsizetype i = at; i < text.size();) {
            const QStringView rest = text.sliced(i);
            if (rest.startsWith(u']')) {
                return i;
            }
            if (rest.startsWith(u"<!--")) {
                i = past(u"-->", i + 4);
            } else if (rest.startsWith(u"<?")) {
                i = past(u"?>", i + 2);
            } else if (rest.startsWith(u"<!ENTITY")) {
                throw Refusal{QStringLiteral("entity declarations are not accepted")};
            } else if (rest.startsWith(u"<!ATTLIST")) {
                throw Refusal{QStringLiteral("attribute-list declarations are not accepted")};
            } else if (rest.startsWith(u'<')) {
                i = after_declaration(i + 1);
            } else {
                ++i;
            }
        }
        return text.size();
    }

    qsizetype after_declaration(qsizetype at) const {
        for (qsizetype i = at; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'"' || c == u'\'') {
                i = closing_quote(i);
            } else if (c == u'>') {
                return i + 1;
            }
        }
        return text.size();
    }

    Refusal too_many_attributes(qsizetype tag_at) const {
        const qsizetype line = text.first(tag_at).count(u'\n') + 1;
        qsizetype name_end = tag_at;
        while (name_end < text.size() && name_end - tag_at < 40 && !text[name_end].isSpace() &&
               text[name_end] != u'=') {
            ++name_end;
        }
        return {QStringLiteral("line %1: <%2> has more than %3 attributes")
                    .arg(line)
                    .arg(text.sliced(tag_at, name_end - tag_at))
                    .arg(attribute_limit)};
    }

    QStringView text;
    mutable int depth = 0;
};

Refusal xml_failure(const QXmlStreamReader& xml) {
    return {
        QStringLiteral("line %1, column %2: %3").arg(xml.lineNumber()).arg(xml.columnNumber()).arg(xml.errorString())};
}

Refusal command_failure(int number, const QString& reason) {
    return {QStringLiteral("command %1%2").arg(number).arg(reason)};
}

// The element's character data up to its first child element; the reader ends on the element's end tag.
QString leading_text(QXmlStreamReader& xml, int number) {
    QString text;
    bool before_child = true;
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
            if (before_child) {
                text += xml.text();
            }
            break;
        case QXmlStreamReader::EntityReference:
            // Only an entity of a DTD that is never fetched stays unresolved.
            if (before_child) {
                throw command_failure(number,
                                      QStringLiteral(": unresolved entity reference &%1;").arg(visible(xml.name())));
            }
            break;
        case QXmlStreamReader::StartElement:
            before_child = false;
            xml.skipCurrentElement();
            break;
        case QXmlStreamReader::EndElement:
            return text;
        case QXmlStreamReader::Invalid:
            throw xml_failure(xml);
        default:
            break;
        }
    }
}

int field_count(const QString& cmd) {
    return int(cmd.simplified().split(u' ', Qt::SkipEmptyParts).size());
}

// A description the rewrite keeps is shown as it is, so it must not be empty.
bool rewrite_keeps_description(const QString& cmd) {
    return rewrite_description(QueueItem{cmd, 0, QString()}, language_table().value(QStringLiteral("EN"))).isEmpty();
}

QString code_point(QChar c) {
    return QStringLiteral("U+") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
}

// The command in a refusal, its invisible characters escaped; a long one only around the character at.
QString shown_command(const QString& cmd, qsizetype at) {
    constexpr qsizetype reach = 24;
    if (cmd.size() <= 3 * reach) {
        return QLatin1Char('"') + visible(cmd) + QLatin1Char('"');
    }
    const qsizetype from = std::max<qsizetype>(0, at - reach);
    const qsizetype to = std::min(cmd.size(), at + reach + 1);
    return (from > 0 ? QStringLiteral("\"…") : QStringLiteral("\"")) +
           visible(QStringView(cmd).sliced(from, to - from)) +
           (to < cmd.size() ? QStringLiteral("…\"") : QStringLiteral("\""));
}

// A command goes on the wire as one line ended by a CR, its words separated by plain spaces. A control character
// (C0 with the tab, DEL, C1 with U+0085) would split or garble the line, and the controller's answers would no
// longer match the commands; any other white space (U+00A0, the separators U+2028 and U+2029, ...) separates the
// words the list shows ("start\u0085takeoff" shows as Start) while the controller gets one word it does not know.
void check_sendable(int number, const QString& cmd) {
    for (qsizetype i = 0; i < cmd.size(); ++i) {
        const QChar c = cmd.at(i);
        if (c.category() == QChar::Other_Control) {
            throw command_failure(
                number,
                QStringLiteral(": cmd %1 holds the control character %2").arg(shown_command(cmd, i), code_point(c)));
        }
        if (c.isSpace() && c != u' ') {
            throw command_failure(number, QStringLiteral(": cmd %1 holds the white space %2; only a plain space may "
                                                         "separate its words")
                                              .arg(shown_command(cmd, i), code_point(c)));
        }
    }
}

// Refuses a command the list could not show: its line needs a command, a description and the two parameters of
// a movement, and must be short enough to lay out at once.
void check_showable(int number, const QueueItem& item) {
    if (item.cmd.isEmpty()) {
        throw command_failure(number, QStringLiteral(" has an empty cmd"));
    }
    for (const auto& [text, name] : {std::pair{&item.cmd, "cmd"}, {&item.desc, "desc"}}) {
        if (text->size() > text_limit) {
            throw command_failure(
                number, QStringLiteral(": %1 is longer than %2 characters").arg(QLatin1String(name)).arg(text_limit));
        }
    }
    if (item.desc.isEmpty() && rewrite_keeps_description(item.cmd)) {
        throw command_failure(number, QStringLiteral(" has an empty desc"));
    }
    if (is_movement_like(item.cmd) && field_count(item.cmd) < 3) {
        throw command_failure(number, QStringLiteral(": \"%1\" has fewer than three fields").arg(visible(item.cmd)));
    }
}

// A run counts every wait down and the estimate adds them up: an endless, undefined or negative wait would
// hold the run for ever or make no sense of its length.
void check_wait(int number, double seconds) {
    if (!(seconds >= 0 && seconds <= command_file_wait_limit_s)) {
        throw command_failure(number, QStringLiteral(": wait %1 is not between 0 and %2 seconds")
                                          .arg(format_wait(seconds))
                                          .arg(command_file_wait_limit_s));
    }
}

QueueItem read_command(QXmlStreamReader& xml, int number) {
    std::optional<QString> cmd, wait, desc;
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const auto name = xml.qualifiedName();
            auto* slot = name == u"cmd" ? &cmd : name == u"wait" ? &wait : name == u"desc" ? &desc : nullptr;
            if (slot && !*slot) {
                *slot = leading_text(xml, number);
            } else {
                xml.skipCurrentElement();
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            for (const auto& [child, name] : {std::pair{&cmd, "cmd"}, {&wait, "wait"}, {&desc, "desc"}}) {
                if (!*child) {
                    throw command_failure(number, QStringLiteral(" has no %1").arg(QLatin1String(name)));
                }
            }
            const auto seconds = parse_wait(*wait);
            if (!seconds) {
                throw command_failure(number, QStringLiteral(": wait is not a number"));
            }
            check_wait(number, *seconds);
            const QueueItem item{*cmd, *seconds, *desc};
            check_sendable(number, item.cmd);
            check_showable(number, item);
            return item;
        }
        case QXmlStreamReader::Invalid:
            throw xml_failure(xml);
        default:
            break;
        }
    }
}

// Reads up to the root's start tag. Entities of a DTD are refused before anything could expand them (the markup
// check has refused those written in the file; this refuses any the parser found): the program never writes a
// DTD, and a declared entity is the way to a file that expands without bound.
void read_prolog(QXmlStreamReader& xml) {
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            if (!xml.entityDeclarations().isEmpty()) {
                throw Refusal{QStringLiteral("entity declarations are not accepted")};
            }
            break;
        case QXmlStreamReader::StartElement:
            return;
        case QXmlStreamReader::Invalid:
            throw xml_failure(xml);
        case QXmlStreamReader::EndDocument:
            throw Refusal{QStringLiteral("the file has no root element")};
        default:
            break;
        }
    }
}

QList<QueueItem> read_items(const QByteArray& bytes) {
    if (bytes.size() > command_file_size_limit) {
        throw size_refusal();
    }
    const QString text = decoded_text(bytes);
    MarkupCheck(text).run();
    QXmlStreamReader xml(text);
    xml.setNamespaceProcessing(false); // names are matched as written
    read_prolog(xml);
    QList<QueueItem> items;
    for (bool in_root = true; in_root;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.qualifiedName() == u"command") {
                if (items.size() == command_file_command_limit) {
                    throw Refusal{QStringLiteral("the file holds more than %1 commands, the limit for a command list")
                                      .arg(command_file_command_limit)};
                }
                items.append(read_command(xml, int(items.size()) + 1));
            } else {
                xml.skipCurrentElement();
            }
            break;
        case QXmlStreamReader::EndElement:
            in_root = false;
            break;
        case QXmlStreamReader::Invalid:
            throw xml_failure(xml);
        default:
            break;
        }
    }
    while (!xml.atEnd()) {
        xml.readNext(); // the rest of the file must be well-formed too
    }
    if (xml.hasError()) {
        throw xml_failure(xml);
    }
    return items;
}

} // namespace

QString format_wait(double seconds) {
    if (std::isnan(seconds)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(seconds)) {
        return seconds < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    }
    const QString sign = std::signbit(seconds) ? QStringLiteral("-") : QString();
    if (seconds == 0) {
        return sign + QStringLiteral("0.0");
    }
    const ShortestDigits d = shortest_digits(std::abs(seconds));
    const bool exponent_form = d.exponent < -4 || d.exponent >= 16;
    return sign + QString::fromStdString(exponent_form ? exponent_layout(d) : fixed_layout(d));
}

std::optional<double> parse_wait(const QString& text) {
    QStringView rest = QStringView(text).trimmed();
    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == u'+' || rest.front() == u'-')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    const auto magnitude = parse_magnitude(rest);
    if (!magnitude) {
        return std::nullopt;
    }
    return negative ? -*magnitude : *magnitude;
}

QByteArray write_command_file(const QList<QueueItem>& items) {
    QByteArray out = "<?xml version='1.0' encoding='utf-8'?>\r\n<drone_commands>";
    for (const QueueItem& item : items) {
        out += element("command", element("cmd", escaped(item.cmd)) + element("wait", format_wait(item.wait).toUtf8()) +
                                      element("desc", escaped(item.desc)));
    }
    out += "</drone_commands>";
    return out;
}

CommandFileContents read_command_file(const QByteArray& bytes) {
    try {
        return {true, read_items(bytes), QString()};
    } catch (const Refusal& refusal) {
        return {false, {}, refusal.reason};
    }
}

CommandFileContents read_command_file_at(const QString& path) {
    // A pipe or a device could keep the reader waiting for ever.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        return {false, {}, QStringLiteral("not a regular file")};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {false, {}, file.errorString()};
    }
    if (file.size() > command_file_size_limit) {
        return {false, {}, size_refusal().reason};
    }
    // One byte more than the limit, so a file that grew since (or a device without a size) is refused too.
    const QByteArray bytes = file.read(command_file_size_limit + 1);
    if (file.error() != QFileDevice::NoError) {
        return {false, {}, file.errorString()};
    }
    return read_command_file(bytes);
}
