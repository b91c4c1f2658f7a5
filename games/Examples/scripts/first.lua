-- A first script: text and buttons in Pickwell's window, drawn frame by frame.
--
-- Pickwell calls doit() once. The script then stays in its own loop: it draws
-- this frame's text and buttons, and lsDoFrame() shows the frame and starts the
-- next one. Buttons report a click in the frame after it happened. Returning
-- from doit() ends the script and goes back to the script list.
function doit()
  local clicks = 0
  lsPrintln("first.lua: started")
  while true do
    lsPrint(10, 10, 1, 0.8, 0.8, 0xFFFFFFFF, "Hello from first.lua")
    lsPrint(10, 40, 1, 0.7, 0.7, 0xC0C0FFFF, "Clicks so far: " .. clicks)
    if lsButtonText(10, 80, 1, 140, 0xFFFFFFFF, "Click me") then
      clicks = clicks + 1
      lsPrintln("first.lua: clicked " .. clicks)
    end
    -- lsScreenX and lsScreenY are the window's width and height. Top right:
    -- where the script list, shown again when the script ends, has no button
    -- for a hurried second click to land on.
    if lsButtonText(lsScreenX - 110, 10, 1, 100, 0xFFFFFFFF, "Stop") then
      lsPrintln("first.lua: stopped after " .. clicks .. " clicks")
      return
    end
    lsDoFrame()
    lsSleep(10) -- no need to draw more than about a hundred frames a second
  end
end
