/*
 * Pairs two lists of settings code by code and reports them in catalogue order, leaving the
 * judgement of equality to sameDeviceValue.
 */
#include "SettingsComparison.h"

#include "ValueCheck.h"

namespace {

std::optional<QString> valueOf(const QList<CodeValue> &values, const QString &code)
{
    for (const CodeValue &cv : values) {
        if (cv.code == code)
            return cv.value;
    }
    return std::nullopt;
}

} // namespace

QList<SettingComparison> compareSettings(const SettingsCatalogue &catalogue, const QList<CodeValue> &left,
                                         const QList<CodeValue> &right, bool all)
{
    QList<SettingComparison> rows;
    for (const QString &code : allCodes(catalogue)) {
        const std::optional<QString> a = valueOf(left, code);
        const std::optional<QString> b = valueOf(right, code);
        // A value that is held but empty is still compared; only a missing code skips the row.
        if (!a || !b)
            continue;
        // The dereference relies on FindSetting knowing each code that allCodes lists.
        const SettingInfo setting = *catalogue.FindSetting(code);
        const bool differs = !sameDeviceValue(setting, *a, *b);
        if (differs || all)
            rows.append({code, plainCaption(setting), *a, *b, differs});
    }
    return rows;
}
