# The platform's layers, from the top down. A file includes only files of
# its own layer and of the layers below it; where a layer lists several
# folders, with "|" between them, those folders include nothing of each
# other (the two hosts). The system's modules (driver/, settings/, serial/,
# ui/) stand above them all and reach the platform only through its face
# and the start-up's declaration (platform/host/start_up.h); the station's
# rules (below) stand under them all.
# cmake/CheckLayers.cmake checks every include against this list, and
# platform/CMakeLists.txt builds the folders from the bottom up.
set(RTTYOFF_PLATFORM_LAYERS
  "platform/dos"                               # the face the system's modules call, as on a DOS PC
  "platform/host/posix|platform/host/windows"  # a host: its start-up, its console and its devices
  "platform/host"                              # what the hosts share: the command line, the usage, the wiring, the run's ending
  "platform/host/network"                      # serial ports on the network, over a socket a host gives
  "platform/console"                           # the console core, the text screen, plain lines
  "platform/pc"                                # the emulated PC: two 8250s, the 8259, the BIOS
  "platform/runtime"                           # what every layer uses
)

# Headers of one host's system only: outside that host's folder a file
# includes one only inside an #if for that host.
set(RTTYOFF_POSIX_ONLY_HEADERS
  unistd.h termios.h poll.h pthread.h fcntl.h dirent.h langinfo.h curses.h term.h dlfcn.h
  sys/ioctl.h sys/random.h sys/socket.h sys/file.h sys/signalfd.h sys/wait.h netdb.h netinet/in.h
  netinet/tcp.h arpa/inet.h)
set(RTTYOFF_WINDOWS_ONLY_HEADERS windows.h bcrypt.h mmsystem.h)

# Below everything: the station's rules and file formats (station/), headers
# that hold rules only, with no state. The system's modules keep the
# station by them, and the shared host's --show and --setup apply the same
# ones. Every file may include them; they include nothing of the program.
set(RTTYOFF_STATION_RULES_FOLDER station)
