-- Reads the text of a text window in the window under the mouse pointer, with
-- the character file of this game (data/charTemplate.txt). The file is made
-- for the program's own typeface at 12 pixels; images/text_sample.png shows
-- such a text window: open it in an image viewer at its real size, start the
-- script and within three seconds move the pointer over the viewer.
--
-- A text window is a rectangle framed in the border colour (srFindFirstTextRegion
-- finds the first one). srStripRegion separates the ink from the window's
-- background, then srParseTextRegion reads it line by line.

-- Runs frames for ms milliseconds, showing a line of text.
local function wait(ms, text)
  local start = lsGetTimer()
  while lsGetTimer() - start < ms do
    lsPrint(10, 10, 1, 0.7, 0.7, 0xFFFFFFFF, text)
    lsDoFrame()
    lsSleep(10)
  end
end

local function read()
  lsSetCaptureWindow()
  srReadScreen()
  local lines = {}
  local frame = srFindFirstTextRegion() -- {x, y, width, height} of the frame
  if not frame then
    lines[1] = "No text window found"
  else
    -- The inside of the frame, without its one-pixel border.
    local x, y, w, h = frame[0] + 1, frame[1] + 1, frame[2] - 2, frame[3] - 2
    srStripRegion(x, y, w, h)
    -- Three entries per line, from index 0: x, y and the line's text.
    local found = srParseTextRegion(x, y, w, h)
    local i = 0
    while found and found[i + 2] do
      lines[#lines + 1] = found[i + 2]
      i = i + 3
    end
    if #lines == 0 then
      lines[1] = "No text read"
    end
  end
  for _, line in ipairs(lines) do
    lsPrintln("textread.lua: " .. line)
  end
  return lines
end

function doit()
  wait(3000, "Point at a text window...")
  local lines = read()
  while true do
    for i, line in ipairs(lines) do
      lsPrint(10, 10 + 25 * (i - 1), 1, 0.7, 0.7, 0xFFFFFFFF, line)
    end
    if lsButtonText(10, lsScreenY - 30, 1, 100, 0xFFFFFFFF, "Again") then
      wait(3000, "Point at a text window...")
      lines = read()
    end
    if lsButtonText(lsScreenX - 110, 10, 1, 100, 0xFFFFFFFF, "Stop") then
      return
    end
    lsDoFrame()
    lsSleep(10)
  end
end
