#pragma once

// A scripted playthrough: the real program (app/program.h) run by a step file in place of a player.
// By default it runs headless on virtual time (frames of 16 ms), its loads finished before each frame,
// its particles seeded, the sounds mixed on the virtual sound device, and a step that cannot be done
// fails within its frame limit; with real time the program runs in its window at its own pace for a
// person to watch. The step file has one step a line ("#" begins a comment):
//
//   frames N                      run N frames
//   limit N                       the frame limit of the waiting steps below (600 at the start)
//   click <target>                press and release on the target (rclick: with the right button)
//   hover <target>                move the pointer onto the target
//   drag <target> <target>        press on the first, move in steps, release on the second
//   down, move, up <target>       the pointer alone pressed, moved (held after a down) or released
//                                 on the target: a trace a straight drag cannot draw
//   key <key>                     press and release a key: enter, escape, space, backspace, tab,
//                                 left, right, up, down, or one letter or digit; between the two
//                                 comes the character it types, as from the keyboard
//   type "<text>"                 type the text (UTF-8), character by character
//   seed N                        seed the game's random generator
//   expect state <name> <state>   the named object's visual shows the state
//   expect text <name> "<text>"   the named text window or text object shows the text
//   expect log "<text>"           a line the program logged since its start holds the text
//   expect window <name>          the named window or object is there (expect gone <name>: is not)
//   expect end                    the program ends by itself (the steps after it cannot run)
//   expect lua "<expression>"     the expression, run in the window script, is true
//   expect level "<expression>"   the expression, run in the running level's script, is true
//   save <name>                   the running level saves as it does when left (else the profile's
//                                 stored save is read); the text goes to <out>/<name>.xml
//   golden <name> [window]        the next frame matches <step file's folder>/golden/<name>.png; with
//                                 "window": what the window shows of it, as scaled to the window's size
//   window W H                    the program's window is resized to W x H, as a player drags its frame
//                                 (fails when the window does not take that size)
//   external <name>               what happens outside the program (a window closed by another
//                                 program, a display that goes away): the caller's onExternal does it
//   level N                       the current player's game goes to level N afresh, started as the main
//                                 loop's "Continue" starts it (its StartGame): a file can begin there
//                                 (from the main menu: a running level saves itself on the way out,
//                                 and that save comes back)
//   language <code>               the session's language, as the setting "annagramma_lang" gives it,
//                                 for the screens built after it (a "level" step after it)
//   restart ... resume            the program ends and a new one starts on the same user folder; the
//                                 steps up to "resume" lead back (a run without restarts skips them,
//                                 and compares no golden frame after them: the restarted program's
//                                 screens start afresh)
//
// A target is the name of a window, of a visual object (of a layer or of the HUD), of a game object of
// the running level (a name ending in "*" stands for the first shown one whose name begins so), or a
// point "x,y" of the game's 1024 x 768 picture; the pointer is put where the window shows it. The waiting
// steps (targets, expectations) wait, frame by frame, up to their limit; every failure names the step
// file and line.

#include "ui/window.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class GGameObject;
class GVObject;

namespace KV50
{

struct TPlayStep
{
    int line = 0;
    std::string verb;
    std::vector<std::string> args;
};

struct TStepFile
{
    std::string path;
    std::vector<TPlayStep> steps;
};

// The step as a line of its file ("click door").
std::string DescribeStep(const TPlayStep& step);

// Reads and checks the whole file; false with "file:line: message" (or "file: message") in error.
bool ReadStepFile(const std::string& path, TStepFile& file, std::string& error);
// The same from text (tests); path names the file in messages.
bool ParseStepFile(const std::string& path, const std::string& text, TStepFile& file, std::string& error);

struct TPlayOptions
{
    std::string stepFile;
    // Actual frames, difference images and saves go here, the user folder (with the logs) below it as
    // "user"; empty: "kelvane_playthrough" in $TMPDIR (or /tmp).
    std::string outFolder;
    // The program's own arguments (without its name).
    std::vector<std::string> programArguments;
    bool updateGolden = false;
    // False skips the steps from "restart" to "resume".
    bool restarts = true;
    // In a window at the wall clock's pace (a slow machine plays it slower), on the sound device, for
    // a person to watch: golden frames are not compared there, as loads and clips run beside the
    // frames and a frame shows what they had done by then.
    bool realTime = false;
    // Where each step is reported as it starts (null: nowhere).
    std::function<void(const TPlayStep&)> onStep;
    // Does what an "external" step names, between two of the program's frames; false (with why in its
    // second argument) fails the step. Null: such a step fails.
    std::function<bool(const std::string& name, std::string& error)> onExternal;
};

struct TPlayResult
{
    bool passed = false;
    // "file:line: message" for the first failure.
    std::string error;
    int stepsDone = 0;
    int programRuns = 0;
    // The last program's exit code.
    int exitCode = 0;
};

// Where a player presses the visual now to reach it: a point that its own hit test (for an object of the
// level's screen in view, the screen's; for a thing of a hidden-object location, its search window's)
// answers with it; its box's centre when it has no hit test; none when no point does.
std::optional<TPoint> PressPointOf(GVObject* visual, const GGameObject* object);

// Plays the file through the program (started from the current folder, which holds assets/). The
// user folder is <out>/user, emptied first.
TPlayResult RunPlaythrough(const TPlayOptions& options);

} // namespace KV50
