/*
 * Turns JSON bytes into a checked SettingsFile, and a SettingsFile back into JSON. Reading goes
 * through parseSettingsFile: the syntax is parsed, the raw bytes are searched for repeated keys,
 * then the header and the settings are checked against the catalogue, and the first error refuses
 * the whole file. Values end up in catalogue order whatever order the file has, and the "format"
 * mark decides which check they must pass. Writing is split in two: formatSettingsFile makes the
 * text, and writeWholeFile replaces the target in one step.
 */
#include "SettingsFile.h"

#include "MacText.h"
#include "SmallFile.h"
#include "ValueCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <cmath>

namespace {

// A JSON number stands for a setting value only when it is a whole number that a device could hold.
constexpr double LargestNumberValue = 1e9;

QString describe(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("true or false");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("a value of another kind");
    }
}

// The value text of one setting as the file gives it: a text, or a whole number.
bool valueText(const QJsonValue &value, QString &text)
{
    if (value.isString()) {
        text = value.toString();
        return true;
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The range is tested before the cast, since converting a double that does not fit qint64
        // is undefined. 9600 and 9600.0 both become "9600", while 1.5 and 2e9 are refused.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) <= LargestNumberValue) {
            text = QString::number(qint64(number));
            return true;
        }
    }
    return false;
}

// An optional text field at the top of the file.
bool textField(const QJsonObject &root, const QString &key, QString &text, QString &error, const QString &name)
{
    const QJsonValue value = root.value(key);
    // A missing key succeeds and leaves the text as the caller passed it. A key set to null is not
    // missing: it is refused below.
    if (value.isUndefined())
        return true;
    if (!value.isString()) {
        error = QStringLiteral("%1: \"%2\" must be a text, not %3").arg(name, key, describe(value));
        return false;
    }
    text = value.toString();
    return true;
}

// QJsonDocument keeps one of two equal keys of an object without a word; a file that says a thing twice is
// refused instead, since which of the two it means cannot be told. `json` has parsed without error.
std::optional<QString> repeatedKey(const QByteArray &json)
{
    // One Level stands for each open brace or bracket, so equal keys clash only within one object:
    // "mac" at the top and "mac" inside a nested object are two different things.
    struct Level {
        bool isObject = false;
        QSet<QString> keys;
    };
    QList<Level> open;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '{' || c == '[') {
            open.append(Level{c == '{', {}});
        } else if ((c == '}' || c == ']') && !open.isEmpty()) {
            open.removeLast();
        } else if (c == '"') {
            const qsizetype start = i;
            // The whole string is consumed here, so braces and colons inside it never disturb the
            // levels. A backslash skips the byte after it, so that an escaped quote does not end
            // the string. Afterwards i stands on the closing quote.
            for (++i; i < json.size() && json[i] != '"'; ++i) {
                if (json[i] == '\\')
                    ++i;
            }
            qsizetype next = i + 1;
            while (next < json.size() && QChar::isSpace(uchar(json[next])))
                ++next;
            // In parsed JSON a string followed by a colon is a key; the others are values or list
            // items. In {"a": "b"} the "a" is recorded, while "b" is followed by a brace and
            // passed over.
            if (open.isEmpty() || !open.last().isObject || next >= json.size() || json[next] != ':')
                continue;
            const QByteArray quoted = json.mid(start, i + 1 - start);
            const QString key = QJsonDocument::fromJson('[' + quoted + ']').array().at(0).toString();
            if (open.last().keys.contains(key))
                return key;
            open.last().keys.insert(key);
        }
    }
    return std::nullopt;
}

// A backup's value passes as its device stored it; a template's only as the catalogue takes it.
CheckedValue checkFileValue(const SettingInfo &setting, const QString &given, bool fromDevice, bool &outsideCatalogue)
{
    outsideCatalogue = false;
    return fromDevice ? checkStoredValue(setting, given, outsideCatalogue) : checkValue(setting, given);
}

QString readSettings(const QJsonObject &object, const QString &name, const SettingsCatalogue &catalogue,
                     bool fromDevice, SettingsFileRead &read)
{
    QList<CodeValue> &settings = read.file.settings;
    if (object.isEmpty())
        return QStringLiteral("%1: \"settings\" holds no setting").arg(name);
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString code = normalisedCode(it.key());
        const std::optional<SettingInfo> setting = catalogue.FindSetting(code);
        if (!setting)
            return QStringLiteral("%1: \"%2\" is not a setting code of the catalogue").arg(name, printable(it.key()));
        QString given;
        if (!valueText(it.value(), given))
            return QStringLiteral("%1: the value of %2 must be a text or a whole number, not %3")
                .arg(name, code, describe(it.value()));
        bool outsideCatalogue = false;
        const CheckedValue checked = checkFileValue(*setting, given, fromDevice, outsideCatalogue);
        if (!checked.ok())
            return QStringLiteral("%1: %2").arg(name, checked.error);
        if (outsideCatalogue)
            read.warnings.append(QStringLiteral("%1: %2 (%3) holds \"%4\", a value outside the catalogue; it is taken "
                                                "as the device stored it")
                                     .arg(name, code, plainCaption(*setting), printable(checked.value)));
        // repeatedKey compares keys as they are written; this finds two different keys that
        // normalisedCode turns into the same code.
        for (const CodeValue &earlier : settings) {
            if (earlier.code == code)
                return QStringLiteral("%1: %2 is given twice").arg(name, code);
        }
        settings.append({code, checked.value});
    }
    // Catalogue order, so that writes and reports come in the order of the settings window.
    QList<CodeValue> ordered;
    // A QJsonObject is walked in the order of its sorted keys, so the order is rebuilt from the
    // catalogue's sections 0 to 2. A code has to be in one of them to be carried over.
    for (int s = 0; s < 3; ++s) {
        for (const SettingInfo &row : catalogue.section(s)) {
            for (const CodeValue &cv : settings) {
                if (cv.code == row.Code)
                    ordered.append(cv);
            }
        }
    }
    settings = ordered;
    return {};
}

// A MAC of the header in the device's form; an empty text when it is missing or was read, else why not.
QString readMacField(const QJsonObject &root, const QString &key, const SettingsCatalogue &catalogue, QString &mac,
                     const QString &name)
{
    QString error;
    if (!textField(root, key, mac, error, name))
        return error;
    if (mac.isEmpty())
        return {};
    // A header MAC passes the same check as the FE setting, so the catalogue must hold FE.
    const CheckedValue checked = checkValue(*catalogue.FindSetting(QStringLiteral("FE")), mac);
    if (!checked.ok())
        return QStringLiteral("%1: \"%2\" is not a MAC address (%3)").arg(name, key, MacFormsText);
    // The checked form replaces the text that textField put into mac.
    mac = checked.value;
    return {};
}

QString readHeader(const QJsonObject &root, const QString &name, const SettingsCatalogue &catalogue, SettingsFile &file)
{
    QString error;
    QString time;
    if (!textField(root, QStringLiteral("ip"), file.ip, error, name) ||
        !textField(root, QStringLiteral("owner"), file.owner, error, name) ||
        !textField(root, QStringLiteral("device"), file.device, error, name) ||
        !textField(root, QStringLiteral("firmware"), file.firmware, error, name) ||
        !textField(root, QStringLiteral("time"), time, error, name))
        return error;
    if (const QString why = readMacField(root, QStringLiteral("mac"), catalogue, file.mac, name); !why.isEmpty())
        return why;
    if (const QString why = readMacField(root, QStringLiteral("mac_hex"), catalogue, file.macHex, name); !why.isEmpty())
        return why;
    // A text that is no ISO date gives an invalid QDateTime and does not refuse the file.
    if (!time.isEmpty())
        file.time = QDateTime::fromString(time, Qt::ISODate);
    return {};
}

SettingsFileRead refusedFile(const QString &error)
{
    SettingsFileRead read;
    read.error = error;
    return read;
}

} // namespace

bool SettingsFile::has(const QString &code) const
{
    for (const CodeValue &cv : settings) {
        if (cv.code == code)
            return true;
    }
    return false;
}

// An empty result can also be a setting held with an empty value; has() tells the two apart.
QString SettingsFile::value(const QString &code) const
{
    for (const CodeValue &cv : settings) {
        if (cv.code == code)
            return cv.value;
    }
    return {};
}

SettingsFileRead readSettingsFile(const QString &path, const SettingsCatalogue &catalogue)
{
    const SmallFileRead read = readSmallFile(path, QStringLiteral("the settings file"), SettingsFile::LargestFileBytes);
    if (!read.ok())
        return refusedFile(read.error);
    return parseSettingsFile(read.bytes, path, catalogue);
}

SettingsFileRead parseSettingsFile(const QByteArray &bytes, const QString &name, const SettingsCatalogue &catalogue)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refusedFile(QStringLiteral("%1 is not readable JSON: %2 at byte %3")
                               .arg(name, parseError.errorString())
                               .arg(parseError.offset));
    // The scan covers every level of the file, including keys that nothing here reads. It must
    // follow the syntax check, because it relies on closed strings and matched brackets.
    if (const std::optional<QString> key = repeatedKey(bytes))
        return refusedFile(QStringLiteral("%1: the key \"%2\" is given twice").arg(name, printable(*key)));
    if (!document.isObject())
        return refusedFile(QStringLiteral("%1: the file must hold one JSON object with \"settings\"").arg(name));
    const QJsonObject root = document.object();
    const QJsonValue settings = root.value(QStringLiteral("settings"));
    // A missing "settings" is refused here as well, since an undefined value is no object.
    if (!settings.isObject())
        return refusedFile(QStringLiteral("%1: \"settings\" must be an object of setting codes and values").arg(name));

    SettingsFileRead read;
    read.error = readHeader(root, name, catalogue, read.file);
    // What varo itself saved from a device says so; its values travel back as the device stored them.
    const bool fromDevice = root.value(QStringLiteral("format")) == SettingsFile::Format;
    // The settings are read only after a good header, so that the error reported is the first one
    // found.
    if (read.error.isEmpty())
        read.error = readSettings(settings.toObject(), name, catalogue, fromDevice, read);
    // A failure partway may leave header fields, some settings and warnings behind. They are
    // cleared, so that a refused file hands its caller nothing but the error.
    if (!read.ok()) {
        read.file = {};
        read.warnings.clear();
    }
    return read;
}

QStringList allCodes(const SettingsCatalogue &catalogue)
{
    QStringList codes;
    for (int s = 0; s < 3; ++s) {
        for (const SettingInfo &row : catalogue.section(s))
            codes.append(row.Code);
    }
    return codes;
}

QStringList codesOf(const QList<CodeValue> &values)
{
    QStringList codes;
    for (const CodeValue &cv : values)
        codes.append(cv.code);
    return codes;
}

QByteArray formatSettingsFile(const SettingsFile &file)
{
    // QJsonObject keeps its keys sorted, so neither the settings nor the fields below appear in
    // the order of insertion; reading restores the catalogue order.
    QJsonObject settings;
    for (const CodeValue &cv : file.settings)
        settings.insert(cv.code, cv.value);
    QJsonObject root;
    root.insert(QStringLiteral("format"), SettingsFile::Format);
    root.insert(QStringLiteral("version"), SettingsFile::FormatVersion);
    // The UTC text ends in "Z", so that reading it gives the same moment in any time zone. ISODate
    // carries whole seconds, so milliseconds are dropped.
    root.insert(QStringLiteral("time"), file.time.toUTC().toString(Qt::ISODate));
    root.insert(QStringLiteral("ip"), file.ip);
    root.insert(QStringLiteral("mac"), file.mac);
    // Beside the device's form, for the person who compares it with the label; read back as a MAC too.
    root.insert(QStringLiteral("mac_hex"), varo::macHexForm(file.mac));
    root.insert(QStringLiteral("owner"), file.owner);
    root.insert(QStringLiteral("device"), file.device);
    root.insert(QStringLiteral("firmware"), file.firmware);
    root.insert(QStringLiteral("settings"), settings);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Until commit() the bytes go to a temporary file. Each early return below destroys the
    // QSaveFile uncommitted, which discards that file and leaves an existing target as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    // A short write counts as a failure too, not only a result of -1.
    if (file.write(bytes) != bytes.size())
        return file.errorString();
    if (!file.commit())
        return file.errorString();
    return {};
}
