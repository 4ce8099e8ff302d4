/*
 * Gives a letter screen's letter visuals their frames. LoadExtra reads the session language's
 * frame list from the description. For each letter visual present, it appends a copy of its
 * alphabet frame and then of the frame "shift_to_ico" further on. A number must pass
 * HasAlphabetFrame before AppendAlphabetFrame may take it.
 */
#include "game/world/screen_with_letters.h"

#include "core/log.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/value_lists.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_texture.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

#include <cstdint>
#include <vector>

using namespace KV50;

namespace
{

// Which entry of the language's frame list a letter visual takes its alphabet frame from.
struct TLetter
{
    const char* name;
    size_t frameIndex;
};

// W and N share the first frame number.
constexpr TLetter kLetters[] = {{"letter_w", 0}, {"letter_n", 0}, {"letter_t", 1}, {"letter_u", 2}};

} // namespace

str SessionLanguage()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    const GGameSession* session = mediator ? mediator->GetSession() : nullptr;
    return session ? session->GetLanguage() : str("en");
}

// The range is checked on the 64-bit number before it is narrowed to int, so -1 (no entry in the
// list) or a sum past the frame count answers false; a frame whose image index finds no image
// answers false too.
bool HasAlphabetFrame(const GVObject& alphabet, int64_t number)
{
    if (number < 0 || number >= alphabet.GetFrames().Count()) return false;
    const GVFrame* frame = alphabet.GetFrames().Get(int(number));
    return frame && alphabet.GetImages().Get(frame->img);
}

void AppendAlphabetFrame(GVObject& letter, const GVObject& alphabet, int number)
{
    // The frame is copied and pointed at the slot its image copy is about to fill: with 3 images
    // already on the letter, frame.img becomes 3 and the clone is added at index 3.
    GVFrame frame = *alphabet.GetFrames().Get(number);
    const GITexture* image = alphabet.GetImages().Get(frame.img);
    frame.img = letter.GetImages().Count();
    letter.GetImages().Add(image->Clone());
    letter.GetFrames().Add(frame);
}

KV_DEFINE_TYPE_INFO(GScreenWithLetters, GGameScreen, GGameScreen)

void GScreenWithLetters::LoadExtra(TLuaTable* description)
{
    if (!description) return;
    GVObject* root = GetRootVisual();
    const GVObject* alphabet = GVObject::FindChild(root, "Alphabet");
    std::vector<int32_t> numbers;
    ParseIntListOrNone(numbers, description->GetString(SessionLanguage() + "_letter_frames", ""));
    // Read as 32 bits but kept in 64, so number + shift cannot overflow before HasAlphabetFrame
    // checks it.
    const int64_t shift = LuaBinding::ToInteger<int32_t>(description->GetNumber("shift_to_ico", 0));
    for (const TLetter& each : kLetters)
    {
        GVObject* letter = GVObject::FindChild(root, each.name);
        if (!letter) continue;
        // Content without the alphabet or the numbers leaves the letter as its description made it.
        const int64_t number = each.frameIndex < numbers.size() ? numbers[each.frameIndex] : -1;
        // Both frames are checked before either is appended, so a letter gets the pair or nothing.
        if (!alphabet || !HasAlphabetFrame(*alphabet, number) || !HasAlphabetFrame(*alphabet, number + shift))
        {
            LogLine("Screen \"" + GetName() + "\": no alphabet frames for \"" + each.name + "\" in " +
                    SessionLanguage());
            continue;
        }
        AppendAlphabetFrame(*letter, *alphabet, int(number));
        AppendAlphabetFrame(*letter, *alphabet, int(number + shift));
    }
}
