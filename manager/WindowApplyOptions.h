#pragma once
// How the windows' reports word what the core's applying of settings says with the command line's words.

#include "ApplySettings.h"

inline ApplyOptions windowApplyOptions()
{
    ApplyOptions options;
    options.stopCause = QStringLiteral("Cancel");
    options.silentAdvice = QStringLiteral("check that it is on and at this address");
    return options;
}
