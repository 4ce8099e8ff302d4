# Built-in Lua modules: every scripts/*.lua is compiled into the engine as a byte array, found at
# run time by name with FindBuiltinScript (core/builtin_scripts.h).
#
# Included from the top-level CMakeLists.txt this file defines kv_embed_scripts(target folder).
# Run with -P it writes the source for one script (the custom commands below do that).

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KV_EMBED_INPUT)
  file(READ "${KV_EMBED_INPUT}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line keeps the generated file readable in a debugger.
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_pattern)
  string(REGEX REPLACE "(${line_pattern})" "\\1\n    " bytes "${bytes}")
  file(WRITE "${KV_EMBED_OUTPUT}"
    "// Generated from ${KV_EMBED_NAME} at build time; edit the script, not this file.\n"
    "#include <cstddef>\n\n"
    "namespace KV50::BuiltinScriptData\n{\n"
    "// The text and a zero byte, so an empty script is still an array.\n"
    "extern const unsigned char ${KV_EMBED_SYMBOL}[] = {\n    ${bytes}0x00};\n"
    "extern const size_t ${KV_EMBED_SYMBOL}_size = ${size};\n"
    "} // namespace KV50::BuiltinScriptData\n")
  return()
endif()

set(KV_EMBED_SCRIPTS_FILE "${CMAKE_CURRENT_LIST_FILE}")

function(kv_embed_scripts target folder)
  file(GLOB scripts CONFIGURE_DEPENDS "${folder}/*.lua")
  list(SORT scripts)
  set(out_dir "${CMAKE_BINARY_DIR}/generated/builtin_scripts")
  file(MAKE_DIRECTORY "${out_dir}")

  set(sources "")
  set(declarations "")
  set(entries "")
  foreach(script ${scripts})
    get_filename_component(name "${script}" NAME)
    string(MAKE_C_IDENTIFIER "script_${name}" symbol)
    set(output "${out_dir}/${symbol}.cpp")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND "${CMAKE_COMMAND}" "-DKV_EMBED_INPUT=${script}" "-DKV_EMBED_OUTPUT=${output}"
              "-DKV_EMBED_NAME=${name}" "-DKV_EMBED_SYMBOL=${symbol}" -P "${KV_EMBED_SCRIPTS_FILE}"
      DEPENDS "${script}" "${KV_EMBED_SCRIPTS_FILE}"
      COMMENT "Embedding ${name}"
      VERBATIM)
    list(APPEND sources "${output}")
    string(APPEND declarations "extern const unsigned char ${symbol}[];\nextern const size_t ${symbol}_size;\n")
    string(APPEND entries "    {\"${name}\", BuiltinScriptData::${symbol}, &BuiltinScriptData::${symbol}_size},\n")
  endforeach()

  # The table changes only when scripts come or go; CONFIGURE rewrites it only then.
  set(table "${out_dir}/builtin_scripts_table.cpp")
  file(CONFIGURE OUTPUT "${table}" CONTENT
"// Generated: the table of built-in Lua scripts.
#include \"core/builtin_scripts.h\"

#include <cstring>

namespace KV50
{
namespace BuiltinScriptData
{
@declarations@} // namespace BuiltinScriptData

namespace
{
struct TBuiltinScript
{
    const char* name;
    const unsigned char* text;
    const size_t* size;
};

const TBuiltinScript kScripts[] = {
@entries@    {nullptr, nullptr, nullptr},
};
} // namespace

const char* FindBuiltinScript(const char* name, size_t* size)
{
    if (name)
    {
        for (const TBuiltinScript* script = kScripts; script->name; ++script)
        {
            if (std::strcmp(script->name, name) != 0) continue;
            if (size) *size = *script->size;
            return reinterpret_cast<const char*>(script->text);
        }
    }
    if (size) *size = 0;
    return nullptr;
}
} // namespace KV50
" @ONLY)

  target_sources(${target} PRIVATE ${sources} "${table}")
endfunction()
