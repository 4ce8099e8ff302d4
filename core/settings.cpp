#include "core/settings.h"

#include "core/cipher.h"
#include "core/thread_tag.h"
#include "core/xml_document.h"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include <tinyxml.h>

namespace KV50
{

namespace
{

struct SettingsStore
{
    // The loader thread reads settings while the main thread writes them.
    std::shared_mutex lock;
    std::map<str, str> values;

    // One evaluation of cheat mode at a time, so the last one sees the latest inputs.
    std::mutex cheatLock;

    std::mutex listenerLock;
    std::shared_ptr<const TSettingsListener> listener;
};

SettingsStore& Store()
{
    // Never destroyed: settings stay readable while other statics are torn down at exit.
    static SettingsStore* store = new SettingsStore;
    return *store;
}

void StoreValue(const str& key, const str& value)
{
    SettingsStore& store = Store();
    std::unique_lock<std::shared_mutex> guard(store.lock);
    store.values[key] = value;
}

bool IsCheatInput(const str& key)
{
    return key == str("encryptionkey") || key == str("cheatcode") || key == str("computerid");
}

// The cheat code is the computer id enciphered with the encryption key, in text form.
str DecipherCheatCode(const str& cheatCode, const str& key)
{
    TCipher cipher(key);
    return cipher.DecryptString(cheatCode);
}

} // namespace

void SetSetting(const str& key, const str& value)
{
    StoreValue(key, value);
    if (IsCheatInput(key)) UpdateCheatMode();

    SettingsStore& store = Store();
    std::shared_ptr<const TSettingsListener> listener;
    {
        std::lock_guard<std::mutex> guard(store.listenerLock);
        listener = store.listener;
    }
    // Outside every lock: the listener may read and write settings itself.
    if (listener && *listener) (*listener)(key, value);
}

str GetSetting(const str& key, const str& defaultValue)
{
    SettingsStore& store = Store();
    std::shared_lock<std::shared_mutex> guard(store.lock);
    auto it = store.values.find(key);
    return it == store.values.end() ? defaultValue : it->second;
}

bool IsEnabled(const str& key)
{
    return GetSetting(key, str()).ToInt(0) != 0;
}

str SettingRef(const str& key)
{
    SettingsStore& store = Store();
    std::unique_lock<std::shared_mutex> guard(store.lock);
    return store.values.try_emplace(key, str()).first->second;
}

bool HasSetting(const str& key)
{
    SettingsStore& store = Store();
    std::shared_lock<std::shared_mutex> guard(store.lock);
    return store.values.find(key) != store.values.end();
}

void ClearSettings()
{
    // Values are destroyed after the lock is released: a str's destructor never calls back in,
    // but the map can be large.
    std::map<str, str> old;
    SettingsStore& store = Store();
    {
        std::unique_lock<std::shared_mutex> guard(store.lock);
        old.swap(store.values);
    }
}

void UpdateCheatMode()
{
    // The map lock is not held while deciphering: the cipher reads settings of its own.
    std::lock_guard<std::mutex> guard(Store().cheatLock);
    str cheatCode = GetSetting("cheatcode", str());
    str key = GetSetting("encryptionkey", str());
    bool on = false;
    if (!cheatCode.IsEmpty() && !key.IsEmpty())
        on = DecipherCheatCode(cheatCode, key) == GetSetting("computerid", str());
    StoreValue("cheatmode", on ? "1" : "0");
}

bool LoadSettingsFile()
{
    AssignThreadTag();
    return LoadSettingsFile("::assets/settings.xml");
}

bool LoadSettingsFile(const str& path)
{
    // Through the file layer, so a packed ("ZXML") settings file loads as well.
    TiXmlDocument document;
    if (!LoadXmlFile(document, path) || document.Error()) return false;

    UpdateCheatMode();
    const TiXmlElement* root = document.RootElement();
    if (!root) return true;
    for (const TiXmlElement* element = root->FirstChildElement(); element;
         element = element->NextSiblingElement())
    {
        const char* text = element->GetText();
        SetSetting(element->Value(), text ? text : "");
    }
    return true;
}

void SetSettingsListener(TSettingsListener listener)
{
    std::shared_ptr<const TSettingsListener> holder;
    if (listener) holder = std::make_shared<const TSettingsListener>(std::move(listener));
    SettingsStore& store = Store();
    std::lock_guard<std::mutex> guard(store.listenerLock);
    store.listener = std::move(holder);
}

} // namespace KV50
