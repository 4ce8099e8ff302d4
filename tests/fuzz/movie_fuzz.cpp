// Opens arbitrary bytes as a movie file with the FFmpeg movie player and plays what opens to its end
// (or for at most 20 seconds of movie time), with the sound going to a virtual output.

#include "core/time_source.h"
#include "media/movie/ffmpeg/ffmpeg_movie_backend.h"
#include "media/sound/output/virtual/virtual_sound_device.h"
#include "media/sound/sound_manager.h"
#include "media/sound/sound_manager_data.h"
#include "support/temp_folder.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>

using namespace KV50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    static Test::TTempFolder folder;
    const std::string path = folder.Path("movie.avi");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    TVirtualTimeSource time(1000);
    TScopedTimeSource useTime(time);
    TVirtualSoundDevice* output = nullptr;
    SetSoundDeviceFactory(
        [&output](std::unique_ptr<TSoundDevice>* device)
        {
            auto made = std::make_unique<TVirtualSoundDevice>();
            made->SetCapturing(false);
            output = made.get();
            *device = std::move(made);
            return SOUND_OK;
        });
    {
        TSoundManager sound(TSoundManager::TThreadMode::kNone);
        TFfmpegMovieBackend movie;
        if (movie.Create() && movie.RenderFile(str(path.c_str())))
        {
            movie.SetVolume(-600);
            movie.Run();
            for (int step = 0; step < 500 && !movie.IsComplete(); ++step)
            {
                time.Advance(40);
                if (output) output->Advance(1764);
                movie.WaitUntilIdle();
            }
            movie.GetPosition();
            movie.Release();
        }
    }
    SetSoundDeviceFactory(nullptr);
    return 0;
}
