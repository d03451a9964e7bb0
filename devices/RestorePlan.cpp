#include "RestorePlan.h"

#include "ValueCheck.h"

namespace {

QString valueOf(const QList<CodeValue> &values, const QString &code)
{
    for (const CodeValue &cv : values) {
        if (cv.code == code)
            return cv.value;
    }
    return {};
}

// The MACs a file carries: in its header (in both forms) and among its settings (any may be missing, or
// edited).
QStringList macsOf(const SettingsFile &file)
{
    QStringList macs;
    if (!file.mac.isEmpty())
        macs.append(file.mac);
    if (!file.macHex.isEmpty())
        macs.append(file.macHex);
    if (!file.value(QStringLiteral("FE")).isEmpty())
        macs.append(file.value(QStringLiteral("FE")));
    return macs;
}

} // namespace

const QStringList &identityCodes()
{
    static const QStringList codes{QStringLiteral("FE"), QStringLiteral("IP"), QStringLiteral("DH"),
                                   QStringLiteral("NM"), QStringLiteral("GI"), QStringLiteral("DN")};
    return codes;
}

RestoreTarget restoreTarget(const SettingsCatalogue &catalogue, const SettingsFile &file,
                            const QList<CodeValue> &device)
{
    const SettingInfo macSetting = *catalogue.FindSetting(QStringLiteral("FE"));
    RestoreTarget target;
    target.deviceMac = valueOf(device, QStringLiteral("FE"));
    const QStringList macs = macsOf(file);
    for (const QString &mac : macs) {
        if (!sameDeviceValue(macSetting, mac, target.deviceMac)) {
            target.fileMac = mac;
            break;
        }
    }
    target.clone = !target.fileMac.isEmpty() || macs.isEmpty();
    return target;
}

RestorePlan planRestore(const SettingsCatalogue &catalogue, const SettingsFile &file, const QList<CodeValue> &device,
                        bool keepIdentity)
{
    RestorePlan plan;
    for (const CodeValue &wanted : file.settings) {
        const SettingInfo setting = *catalogue.FindSetting(wanted.code);
        const QString current = valueOf(device, wanted.code);
        if (sameDeviceValue(setting, current, wanted.value))
            continue;
        const bool kept = keepIdentity && identityCodes().contains(wanted.code);
        plan.rows.append({wanted.code, plainCaption(setting), current, wanted.value, kept});
        if (!kept)
            plan.toWrite.append(wanted);
    }
    return plan;
}
