/*
 * Keeps four ordered containers of entries, each entry an id and a type, and provides the
 * operations a caller performs on them: taking or moving the front entry, random exchanges at
 * equal places, a sorted check, and XML save and load. Save writes one child per container in
 * index order, with one object_info per entry from front to back. Load reads the same layout back
 * and bounds each value.
 */
#include "game/minigames/piece_system.h"

#include "core/str_format.h"
#include "game/world/save_attributes.h"

#include <tinyxml.h>

#include <utility>

using namespace KV50;

void GPieceSystem::SaveState(TiXmlElement* element) const
{
    if (!element) return;
    for (int32_t i = 0; i < kContainers; ++i)
    {
        // Empty containers still get their element. On load, a present but empty element clears
        // that container, while a missing element leaves it as it is.
        TiXmlElement* container = AddChildElement(element, FormatPattern("container_%i", i));
        if (!container) continue;
        for (const GPieceEntry& entry : containers[size_t(i)])
            if (TiXmlElement* info = AddChildElement(container, "object_info"))
            {
                WriteIntAttribute(info, "id", entry.id);
                WriteIntAttribute(info, "type", entry.type);
            }
    }
}

void GPieceSystem::LoadState(const TiXmlElement* element, int32_t ids, int32_t types)
{
    if (!element) return;
    for (int32_t i = 0; i < kContainers; ++i)
    {
        const TiXmlElement* container = element->FirstChildElement(FormatPattern("container_%i", i).CStr());
        if (!container) continue;
        std::vector<GPieceEntry>& entries = containers[size_t(i)];
        // Clearing first makes the saved list replace the current one instead of extending it.
        entries.clear();
        for (const TiXmlElement* info = container->FirstChildElement("object_info"); info;
             info = info->NextSiblingElement("object_info"))
        {
            GPieceEntry entry;
            ReadSavedInt(info, "id", 0, ids - 1, entry.id);
            ReadSavedInt(info, "type", 1, types, entry.type);
            // The entry is appended whatever the reads return, so the container's size always
            // follows the count of saved elements.
            entries.push_back(entry);
        }
    }
}

bool GPieceSystem::IsSorted() const
{
    for (const std::vector<GPieceEntry>& entries : containers)
        for (const GPieceEntry& entry : entries)
            if (entry.type != entries.front().type) return false;
    return true;
}

GPieceEntry GPieceSystem::PopFront(int32_t container)
{
    std::vector<GPieceEntry>& entries = containers[size_t(container)];
    const GPieceEntry front = entries.front();
    entries.erase(entries.begin());
    return front;
}

void GPieceSystem::MoveFront(int32_t source, int32_t destination)
{
    std::vector<GPieceEntry>& to = containers[size_t(destination)];
    // The front is copied into the destination before PopFront removes it from the source, so the
    // source must hold an entry.
    to.insert(to.begin(), containers[size_t(source)].front());
    PopFront(source);
}

void GPieceSystem::Shuffle(int32_t steps, const std::function<int32_t(int32_t, int32_t)>& draw,
                           const std::function<void(const GPieceEntry&, const GPieceEntry&)>& exchanged)
{
    for (int32_t step = 0; step < steps; ++step)
    {
        const int32_t first = draw(0, kContainers - 1);
        int32_t second = draw(0, kContainers - 1);
        // Redrawing guarantees two distinct containers.
        while (second == first)
            second = draw(0, kContainers - 1);
        const int32_t place = draw(0, 2);
        // A place beyond either container's size skips the step without a redraw. For example,
        // place 2 against a two-entry container does nothing, so fewer than `steps` exchanges may
        // happen.
        if (Size(first) <= place || Size(second) <= place) continue;
        GPieceEntry& a = containers[size_t(first)][size_t(place)];
        GPieceEntry& b = containers[size_t(second)][size_t(place)];
        if (exchanged) exchanged(a, b);
        std::swap(a, b);
    }
}
