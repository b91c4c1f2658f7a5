-- Listens for TCP clients on port 3007 of this computer and answers them:
-- every data message is shown, printed and sent back in capitals with the
-- same command number. The client in games/Examples/client.sh sends one.
--
-- Messages are framed: a 12-byte header of three little-endian 32-bit words
-- (the type, the command number, the payload's length), then the payload. A
-- client opens with a connect message (type 0) and then sends data messages
-- (type 2).
function doit()
  -- lsServerListen answers false when the port is held by another program
  -- (a second Pickwell, for one): no client can reach this script then.
  local status = "Listening on port 3007"
  if not lsServerListen() then
    status = "Could not listen on port 3007: another program holds it"
  end
  lsPrintln("server.lua: " .. status)
  local last = "No message yet"
  while true do
    -- Every event that arrived since the last frame, without waiting.
    local event = lsServerGetNextEvent(0)
    while event do
      if event.type == "connect" then
        lsPrintln("server.lua: client " .. event.client .. " connected from " .. event.ip)
      elseif event.type == "data" then
        local text = event.data or ""
        last = "Client " .. event.client .. " sent " .. event.cmd .. ": " .. text
        lsPrintln("server.lua: " .. last)
        lsServerSend(event.client, event.cmd, string.upper(text))
      elseif event.type == "disconnect" then
        lsPrintln("server.lua: client " .. event.client .. " left")
      end
      event = lsServerGetNextEvent(0)
    end
    lsPrintWrapped(10, 10, 1, lsScreenX - 20, 0.7, 0.7, 0xFFFFFFFF, status)
    lsPrintWrapped(10, 70, 1, lsScreenX - 20, 0.6, 0.6, 0xFFFFFFFF, last)
    if lsButtonText(lsScreenX - 110, 10, 1, 100, 0xFFFFFFFF, "Stop") then
      return
    end
    lsDoFrame()
    lsSleep(10)
  end
end
