#include "core/version.h"

#include <cstdio>

int main()
{
    std::printf("Kelvane Application, version %s.\n", KV50::GetBuildVersionString());
    return 0;
}
