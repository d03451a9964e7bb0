#include "SettingsFile.h"

#include "ValueCheck.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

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
    if (value.isUndefined())
        return true;
    if (!value.isString()) {
        error = QStringLiteral("%1: \"%2\" must be a text, not %3").arg(name, key, describe(value));
        return false;
    }
    text = value.toString();
    return true;
}

QString readSettings(const QJsonObject &object, const QString &name, const SettingsCatalogue &catalogue,
                     QList<CodeValue> &settings)
{
    if (object.isEmpty())
        return QStringLiteral("%1: \"settings\" holds no setting").arg(name);
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString code = normalisedCode(it.key());
        const std::optional<SettingInfo> setting = catalogue.FindSetting(code);
        if (!setting)
            return QStringLiteral("%1: \"%2\" is no setting code of the catalogue").arg(name, printable(it.key()));
        QString given;
        if (!valueText(it.value(), given))
            return QStringLiteral("%1: the value of %2 must be a text or a whole number, not %3")
                .arg(name, code, describe(it.value()));
        const CheckedValue checked = checkValue(*setting, given);
        if (!checked.ok())
            return QStringLiteral("%1: %2").arg(name, checked.error);
        for (const CodeValue &earlier : settings) {
            if (earlier.code == code)
                return QStringLiteral("%1: %2 is given twice").arg(name, code);
        }
        settings.append({code, checked.value});
    }
    // Catalogue order, so that writes and reports come in the order of the settings window.
    QList<CodeValue> ordered;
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

QString readHeader(const QJsonObject &root, const QString &name, const SettingsCatalogue &catalogue, SettingsFile &file)
{
    QString error;
    QString time;
    if (!textField(root, QStringLiteral("ip"), file.ip, error, name) ||
        !textField(root, QStringLiteral("mac"), file.mac, error, name) ||
        !textField(root, QStringLiteral("owner"), file.owner, error, name) ||
        !textField(root, QStringLiteral("device"), file.device, error, name) ||
        !textField(root, QStringLiteral("firmware"), file.firmware, error, name) ||
        !textField(root, QStringLiteral("time"), time, error, name))
        return error;
    if (!file.mac.isEmpty()) {
        const CheckedValue mac = checkValue(*catalogue.FindSetting(QStringLiteral("FE")), file.mac);
        if (!mac.ok())
            return QStringLiteral("%1: \"mac\" is no MAC address (six numbers from 0 to 255 joined by \".\")")
                .arg(name);
        file.mac = mac.value;
    }
    if (!time.isEmpty())
        file.time = QDateTime::fromString(time, Qt::ISODate);
    return {};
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    // Read one byte more than allowed, so that a file too large is told from one just large enough, and a
    // device file that never ends (a pipe, /dev/zero) is not read for ever.
    const QByteArray bytes = file.read(SettingsFile::LargestFileBytes + 1);
    if (bytes.size() > SettingsFile::LargestFileBytes)
        return {{},
                QStringLiteral("%1 is larger than %2 bytes: no settings file")
                    .arg(path)
                    .arg(SettingsFile::LargestFileBytes)};
    if (file.error() != QFileDevice::NoError)
        return {{}, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    return parseSettingsFile(bytes, path, catalogue);
}

SettingsFileRead parseSettingsFile(const QByteArray &bytes, const QString &name, const SettingsCatalogue &catalogue)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {{},
                QStringLiteral("%1 is not readable JSON: %2 at byte %3")
                    .arg(name, parseError.errorString())
                    .arg(parseError.offset)};
    if (!document.isObject())
        return {{}, QStringLiteral("%1: the file must hold one JSON object with \"settings\"").arg(name)};
    const QJsonObject root = document.object();
    const QJsonValue settings = root.value(QStringLiteral("settings"));
    if (!settings.isObject())
        return {{}, QStringLiteral("%1: \"settings\" must be an object of setting codes and values").arg(name)};

    SettingsFileRead read;
    read.error = readHeader(root, name, catalogue, read.file);
    if (read.error.isEmpty())
        read.error = readSettings(settings.toObject(), name, catalogue, read.file.settings);
    if (!read.ok())
        read.file = {};
    return read;
}

QByteArray formatSettingsFile(const SettingsFile &file)
{
    QJsonObject settings;
    for (const CodeValue &cv : file.settings)
        settings.insert(cv.code, cv.value);
    QJsonObject root;
    root.insert(QStringLiteral("format"), SettingsFile::Format);
    root.insert(QStringLiteral("version"), SettingsFile::FormatVersion);
    root.insert(QStringLiteral("time"), file.time.toUTC().toString(Qt::ISODate));
    root.insert(QStringLiteral("ip"), file.ip);
    root.insert(QStringLiteral("mac"), file.mac);
    root.insert(QStringLiteral("owner"), file.owner);
    root.insert(QStringLiteral("device"), file.device);
    root.insert(QStringLiteral("firmware"), file.firmware);
    root.insert(QStringLiteral("settings"), settings);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString writeWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    if (file.write(bytes) != bytes.size())
        return file.errorString();
    if (!file.commit())
        return file.errorString();
    return {};
}
