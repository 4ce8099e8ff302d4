// Converts a Collada document (".dae") into an engine model file (".k3d"): the document is imported
// as the engine imports it, and what the import built (meshes, skins, skinned models with their
// skeletons and effects, animations) is written through the objects' own save operations. Each
// mesh is written under a name of its own (the geometry or controller id, followed by "_" as often
// as it is taken), since model files find meshes by name. Texture names are written as the import
// names them (the "textures" folder beside the document).
//
// Exits with 1, printing one line with what the engine logged about the document, when it does not
// import completely (it does not open, is cut short, is no XML or no Collada document, or a part of
// it does not import); nothing is written then.

#include "core/asset_manager.h"
#include "core/command_syntax.h"
#include "core/file.h"
#include "core/log.h"
#include "model3d/collada/dae_file.h"
#include "model3d/schema/protobuf_runtime.h"
#include "render/surface_texture.h"
#include "tools/support/engine_log.h"
#include "tools/support/k3d_export.h"

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace KV50;
    std::setlocale(LC_NUMERIC, "C");
    TCommandSyntax syntax;
    syntax.program = "dae2k3d";
    syntax.forms = {"<in.dae> <out.k3d>"};
    syntax.description =
        "Imports a Collada document as the engine does and writes what it built (meshes, skins, skinned\n"
        "models, animations) as a model file; when the import is not complete nothing is written and one\n"
        "line says why (exit code 1).";
    syntax.minArguments = 2;
    syntax.maxArguments = 2;
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    const std::string in = line.arguments[0];
    const std::string out = line.arguments[1];
    const std::filesystem::path logFolder =
        std::filesystem::temp_directory_path() / ("dae2k3d-" + std::to_string(getpid()));
    SetLogPath(logFolder.c_str());
    StartProtobufRuntime();
    RegisterTextureCreators();

    int status = 0;
    {
        TAssetManager assets;
        // Imported here, on this thread: the tool has no frame to wait in.
        auto document = std::make_shared<TDaeFile>(str(("::" + in).c_str()));
        const bool imported = document->Load();
        document->SetLoadState(imported ? kAssetLoaded : kAssetFailed);
        if (!imported)
        {
            std::string why = FirstLoggedLine(logFolder, std::filesystem::path(in).filename().string());
            if (why.empty()) why = std::filesystem::exists(in) ? "it cannot be read" : "it does not exist";
            std::fprintf(stderr, "dae2k3d: %s does not import completely: %s\n", in.c_str(), why.c_str());
            status = 1;
        }
        else
        {
            const std::string bytes = ContainerToK3dFile(*document).SerializeAsString();
            if (!WriteRealFileAtomically(out.c_str(), bytes.data(), bytes.size()))
            {
                std::fprintf(stderr, "dae2k3d: cannot write %s\n", out.c_str());
                status = 1;
            }
        }
    }
    UnregisterTextureCreators();
    SetLogPath(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(logFolder, ignored);
    ShutdownProtobufRuntime();
    return status;
}
