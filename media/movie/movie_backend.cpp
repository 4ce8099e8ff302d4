/*
 * Keeps one process-wide factory behind a mutex; CreateMovieBackend copies it under the lock, then
 * calls the copy outside it, answering null when empty.
 */
#include "media/movie/movie_backend.h"

#include <mutex>

namespace KV50
{
namespace
{

std::mutex gFactoryMutex;
TMovieBackendFactory gFactory;

} // namespace

void SetMovieBackendFactory(TMovieBackendFactory factory)
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    gFactory = std::move(factory);
}

std::unique_ptr<TMovieBackend> CreateMovieBackend()
{
    TMovieBackendFactory factory;
    {
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        factory = gFactory;
    }
    return factory ? factory() : nullptr;
}

} // namespace KV50
