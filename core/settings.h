#pragma once

#include "core/str.h"

#include <functional>

namespace KV50
{

// The process-wide settings map: text keys (case-sensitive, ordered by str's operator<) to
// text values. Safe to read and write from any thread.

// Stores the value, replacing an earlier one. Setting "encryptionkey", "cheatcode" or
// "computerid" re-evaluates cheat mode. Afterwards, outside every lock, the installed
// settings listener (if any) is called with the key and the value.
void SetSetting(const str& key, const str& value);

// The stored value, or the default when the key is absent (a stored "" gives "").
str GetSetting(const str& key, const str& defaultValue = str());

// True when the value read as an integer is not 0 ("1", "2"); "", "0", "yes" and an absent
// key are off.
bool IsEnabled(const str& key);

// Direct access by key: an absent key is inserted with "" first. Answers a copy of the value.
str SettingRef(const str& key);

// Whether the key is present at all.
bool HasSetting(const str& key);

// Empties the map (the platform's teardown; tests).
void ClearSettings();

// The start-up read, called once by the game's entry function before the engine main, after
// the program paths are recorded (which sets the current folder): tags the calling thread as
// the main thread, then reads "::assets/settings.xml" relative to the current folder. Returns
// whether the file loaded; a missing or malformed file changes nothing.
bool LoadSettingsFile();

// Reads a settings file only (no thread tag): for every child element of the root, in order,
// SetSetting(name, text); no text gives "". A leading "::" (a real path) is accepted.
bool LoadSettingsFile(const str& path);

// Sets "cheatmode" to "1" when "cheatcode" deciphered with "encryptionkey" equals
// "computerid", else "0". Stores straight into the map; the listener is not called.
void UpdateCheatMode();

// The settings listener (the platform data installs it once it exists). An empty function
// removes it.
using TSettingsListener = std::function<void(const str& key, const str& value)>;
void SetSettingsListener(TSettingsListener listener);

} // namespace KV50
