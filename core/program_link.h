#pragma once

// What the layers below the program shell ask of the running program: its main task list, the
// list of tasks run once after every device reset, whether the device can be drawn to and the
// string table. The shell registers its platform object while it exists; with nothing registered
// there is no program.

namespace KV50
{

class TStringTable;
class TTask;
class TTaskList;

class TProgramLink
{
public:
    virtual ~TProgramLink() = default;

    // The main task list, run every frame by the window manager.
    virtual TTaskList& GetTaskList() = 0;
    // True while the device exists and is not lost.
    virtual bool IsDeviceUsable() const = 0;
    // Hands the task to the refresh list, which owns it and runs it once after every device reset.
    virtual void AddRefreshTask(TTask* task) = 0;
    // The program's texts by label, or null when there is none.
    virtual TStringTable* GetStringTable() const = 0;
};

// Registers the running program (null: none). The link must outlive its registration.
void SetProgramLink(TProgramLink* link);
// The running program, or null before the platform exists and after its teardown.
TProgramLink* GetProgramLink();

} // namespace KV50
