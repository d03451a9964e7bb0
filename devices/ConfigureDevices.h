#pragma once
// One set of settings put on many devices at once (varo batch, the device manager's "Configure selected
// devices"): each device on a worker thread of its own (DeviceJobs) goes through applySettings: read, write
// what differs, reboot, read back. The two-stage stop is asked between devices and after every command.

#include "ApplySettings.h"
#include "DeviceJobs.h"
#include "PasswordSource.h"
#include "TwoStageStop.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The settings that are never put on many devices at once: each device keeps its own address and MAC.
const QStringList &perDeviceCodes();

// What happened on one device of the list: started or not (after a stop), and its report.
struct DeviceOutcome {
    bool started = false;
    ApplyReport report;

    // "written", "unchanged", "failed", "stopped" or "not started".
    QString outcome() const;
    // What a report says beside the outcome, as varo batch prints it: the codes written, or why it failed (with
    // the codes written before it); empty for a device not started.
    QString detail() const;
};

// The count of outcomes so far.
struct ConfigureTally {
    int done = 0;
    int written = 0;
    int unchanged = 0;
    int failed = 0;
    int stopped = 0;
    int notStarted = 0;

    void count(const DeviceOutcome &outcome);
    // "3 written, 1 unchanged, 0 failed", with the stopped and not started only when there are any.
    QString text() const;
};

struct ConfigureRun {
    QStringList ips;
    QList<CodeValue> wanted;
    ApplyOptions apply;
    SessionOptions session; // its stopRequested is the stop's
    int limit = DeviceJobs::DefaultLimit;
    VaroFactory makeVaro; // none: components on the real network with the session's time-out
    qint32 timeoutMs = 2000;
    // The password source of the device at `ip`, asked on that device's worker thread.
    std::function<std::unique_ptr<PasswordSource>(const QString &ip)> passwordsFor;
    // On the worker thread of device `index` as it starts.
    std::function<void(int index)> started;
    // After each device, under a lock, with the tally that counts it (a device not started too).
    std::function<void(int index, const ConfigureTally &tally, const DeviceOutcome &outcome)> done;
};

// Works on every device of the run and returns when all have ended, their outcomes in the order of the list.
QList<DeviceOutcome> configureDevices(const ConfigureRun &run, const SettingsCatalogue &catalogue,
                                      const TwoStageStop &stop);

// The addresses of the devices that a second stop left written but not rebooted.
QStringList writtenNotRebooted(const QStringList &ips, const QList<DeviceOutcome> &outcomes);
