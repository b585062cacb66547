// The start-up picture upgrade (command 0x0512): a BMP converted and compressed for types
// 6000, 6100 and 6101, a ready-made ".bin" file, checked for the LCD series, for every other
// type.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "operation_view.h"
#include "qzpccomm_import.h"

namespace vmset {

// The ready file's send buffer: the largest segment a terminal may ask for.
constexpr uint32_t kSplashSendBuffer = 524288;

struct SplashContext {
    const QzpccommApi& api;
    OperationView& view;
    // The file errors' message boxes.
    std::function<void(const QString&)> message;
};

int DoSplashUpgrade_6000(SplashContext& c, const QString& path);
int DoSplashUpgrade_NucSeries(SplashContext& c, const QString& path, uint32_t type);
int DoSplashUpgrade_Atmel(SplashContext& c, const QString& path, uint32_t type);
// Queries the type, checks a ready file of the LCD series and runs the form the type names.
int DoSplashUpgrade(SplashContext& c, const QString& path);

}  // namespace vmset
