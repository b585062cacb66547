// The library's sound card: the ALSA device the settings name.
#include "audio_factory.h"
#include "settings.h"

namespace voip {

std::unique_ptr<platform::AudioDevice> MakeLibraryAudioDevice() {
    return platform::MakeAlsaAudioDevice(AlsaDevice());
}

}  // namespace voip
