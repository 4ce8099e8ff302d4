-- A scene whose "Resume" issues commands and never waits: each command costs the script a few
-- instructions, so millions of them fit in its instruction budget.
function Create()
end

function Resume()
    while true do
        cmWait(0, 0)
    end
end
