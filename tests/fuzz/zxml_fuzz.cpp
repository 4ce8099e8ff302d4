// Feeds arbitrary bytes to the XML loader as a file: plain text or a "ZXML" container with
// untrusted sizes. A document that loads is printed again, which walks the whole parsed tree.
#include "core/file.h"
#include "core/xml_document.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24)) return 0;
    KV50::TFile file;
    if (!file.Open("buffer:", KV50::kFileWrite)) return 0;
    if (size > 0) file.Write(data, static_cast<int>(size));

    KV50::TXmlDocument document;
    if (document.LoadFile(&file))
    {
        KV50::str printed = document.SaveToString();
        (void)printed;
    }
    else
    {
        (void)document.ErrorId();
        (void)document.ErrorDesc();
    }
    return 0;
}
