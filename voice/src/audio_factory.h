// The sound card the library opens: ALSA in the library, the fake in its test build.
#pragma once

#include <memory>

#include "platform/audio_device.h"

namespace voip {

std::unique_ptr<platform::AudioDevice> MakeLibraryAudioDevice();

}  // namespace voip
