// The game kit's operations, as the game, the mini-game and the archive reader call them.
//
// Everything here keeps the kit's calling conventions: 32-bit handles where -1 means
// "none" or "failed", plain C types, results instead of exceptions. Texts handed in are
// Shift-JIS byte strings; paths are Windows-style ("dat\\ztitle.png", "Z:\\HOME\\...")
// and are mapped onto the Linux file system by platform/win_path.h.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------
// System
// ---------------------------------------------------------------------------------------

// The drawing target that PresentScreen shows. Never a valid picture handle.
inline constexpr int BackScreen = -2;

int InitializeSystem();  // 0 on success, -1 (with one line on stderr) when it cannot start
int ShutDownSystem();
int ProcessMessage();                // 0 go on; anything else: the window was closed, or SIGINT, SIGTERM or SIGHUP came
int ChangeWindowMode(int windowed);  // 1 window, 0 full screen (the default)
int SetWindowScale(double scale);
int SetScreenMode(int width, int height, int colourBits, int refreshRate);
int SetWindowTitle(const char* sjisText);
int SetLogFileOutput(int enabled);
int SetArchiveKey(const char* keyString);  // null: archives are opened without a key
// When the display goes away the kit cannot go on. From the first connection to the
// display on (inside InitializeSystem) until ShutDownSystem has closed it, a loss ends the
// process: one line, "murukuno: the display was lost", then this handler, then exit code
// 1, with nothing torn down (no destructors, no atexit functions). The loss is met inside
// a kit call that talks to the display: InitializeSystem, ProcessMessage, PresentScreen,
// SetWindowTitle or ShutDownSystem, never between them. The handler may rely on this:
// - it runs at most once per process, after the line and before the exit; a loss met
//   again while it runs ends the process at once;
// - it runs only if it was set before the loss: a display lost earlier ends the run
//   without it;
// - it runs on the thread that met the loss: the game's (the kit talks to the display
//   from no other), or one of the display libraries' own threads that crashed on the dead
//   connection;
// - it may run inside a signal handler (the kit caught such a crash), with the kit and any
//   library stopped mid-call, a lock of the allocator's or of stdio's perhaps held: only
//   async-signal-safe calls (open, write, fsync, rename, close, flock...), on what was
//   prepared before; no allocation, no stdio, no call back into the kit;
// - a watchdog is armed before it runs: if it has not returned within
//   AbruptEndBoundSeconds, the process ends by SIGALRM with its default action, so the
//   end never hangs, whatever the handler meets (it must leave SIGALRM and alarm alone).
inline constexpr unsigned AbruptEndBoundSeconds = 5;
void SetAbruptEndHandler(void (*handler)());

// ---------------------------------------------------------------------------------------
// Time (a virtual clock in headless mode: Sleep advances it at once)
// ---------------------------------------------------------------------------------------

int GetMilliseconds(int reserved);
void Sleep(int milliseconds);

// ---------------------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------------------

int IsKeyDown(int directInputKeyCode);  // 1 while held
int GetJoypadBits(int padNumber);       // pad 1 or 2; 0 when there is no such pad

// Joypad state bits as GetJoypadBits reports them.
inline constexpr int JoypadDown = 0x1;
inline constexpr int JoypadLeft = 0x2;
inline constexpr int JoypadRight = 0x4;
inline constexpr int JoypadUp = 0x8;
inline constexpr int JoypadButton1 = 0x10;  // button k+1 is JoypadButton1 << k, up to button 8

// ---------------------------------------------------------------------------------------
// Pictures (16-bit RGB565 software renderer)
// ---------------------------------------------------------------------------------------

// RGB565 of components 0 to 255 (outside: clamped), keeping the top 5, 6 and 5 bits;
// loaded pictures are packed the same way.
unsigned int MakeColor(int red, int green, int blue);
int PresentScreen();
int CreateGraphic(int width, int height, int reserved);
int DeleteGraphic(int handle, int reserved);
int LoadGraphic(const char* path, int reserved);  // BMP, PNG, JPEG; -1 on failure
int DeriveGraphic(int x, int y, int width, int height, int sourceHandle);
int ClearDrawTarget();
int DrawGraphic(int x, int y, int handle, int transparent);
int DrawGraphicStretched(int x1, int y1, int x2, int y2, int handle, int transparent);
int DrawGraphicMirrored(int x, int y, int handle, int transparent);
int DrawRectangle(int x1, int y1, int x2, int y2, unsigned int colour, int filled);
int SetBlendMode(int mode, int value);  // 0 none, 1 alpha (value 0 to 255)
int SetDrawTarget(int handle);          // BackScreen or a drawable picture
// The colour key of pictures loaded afterwards, matched exactly against the file's 8-bit
// colours (black until set). Drawing with the transparent flag skips those pixels.
int SetTransparentColor(int red, int green, int blue);
int SetCreateDrawableGraphics(int flag);

inline constexpr int BlendNone = 0;
inline constexpr int BlendAlpha = 1;

// ---------------------------------------------------------------------------------------
// Text (the default font; Shift-JIS texts)
// ---------------------------------------------------------------------------------------

int DrawTextString(int x, int y, const char* sjisText, unsigned int colour, int reserved);
int GetTextWidth(const char* sjisText, int byteCount, int reserved);
int SetDefaultFontSize(int pixels);
int SetDefaultFontWeight(int weight);                           // 0: the face's normal weight
int SetDefaultFontFace(const char* sjisFaceName, int charSet);  // -1: automatic

// ---------------------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------------------

inline constexpr int PlayOnce = 1;  // StartSound types
inline constexpr int PlayLoop = 3;

int LoadSoundFile(const char* path, int bufferCount, int reserved);  // WAV, Ogg Vorbis, MP3
int DeleteSound(int handle, int reserved);
int StartSound(int handle, int playType, int fromTop);
int StopSound(int handle);
int IsSoundPlaying(int handle);  // 1 while any playback buffer plays, 0 otherwise, -1 invalid

// ---------------------------------------------------------------------------------------
// Plain-file reader, allocator and log (used by the archive reader)
// ---------------------------------------------------------------------------------------

struct DiskFile;  // opaque; a null pointer means "no reader"

// useCache and the reserved flag are accepted and ignored. An asynchronous reader has a
// thread of its own that carries out the issued reads and seeks one after another.
DiskFile* OpenDiskFile(const char* path, int useCache, int reserved, int async);
int CloseDiskFile(DiskFile* file);  // waits for the pending operation, then closes
std::int64_t TellDiskFile(DiskFile* file);
int SeekDiskFile(DiskFile* file, std::int64_t offset, int origin);  // 0 start, 1 here, 2 end
// Reads only whole items that end within the file; returns their number. When no whole
// item is left it reads nothing, returns 0 and sets the end flag.
std::size_t ReadDiskFile(void* buffer, std::size_t itemSize, std::size_t itemCount, DiskFile* file);
int IsDiskFileEof(DiskFile* file);   // -1 once a read found the end (a seek clears it), else 0
int IsDiskFileIdle(DiskFile* file);  // 1 when no issued operation is pending

void* KitAlloc(std::size_t size, const char* tag = "", int line = 0);
void KitFree(void* memory);
void KitLog(const char* text);  // appends to the kit's log file when that is switched on

// Windows stand-ins. Paths are Windows-style; the drive Z: is the Linux root.
std::uint32_t GetCurrentDirectoryA(std::uint32_t bufferLength, char* buffer);
int SetCurrentDirectoryA(const char* path);  // non-zero on success

// ---------------------------------------------------------------------------------------
// The file layer: every data file that the kit reads goes through this table
// ---------------------------------------------------------------------------------------

struct CFileAccessTable {
    std::uint32_t (*open)(const char* path, int useCache, int reserved, int async);
    int (*close)(std::uint32_t handle);
    std::int64_t (*tell)(std::uint32_t handle);
    int (*seek)(std::uint32_t handle, std::int64_t offset, int origin);
    std::int64_t (*read)(void* buffer, std::size_t itemSize, std::size_t itemCount, std::uint32_t handle);
    int (*eof)(std::uint32_t handle);
    int (*readDone)(std::uint32_t handle);
    int (*setDirectory)(const char* path);
    int (*getDirectory)(char* buffer256);
    // File searches: part of the table, never called by the kit.
    std::uint32_t (*findFirst)(const char* pattern, void* result);
    int (*findNext)(std::uint32_t search, void* result);
    int (*findClose)(std::uint32_t search);
};

// The largest data file that the kit loads whole (a sound or a picture file), and that an
// archive decodes into memory: far above any file of the game, low enough that a small file
// claiming a huge size cannot exhaust memory.
inline constexpr std::uint32_t MaxDataFileBytes = 128u << 20;

// What loadWhole is given to obtain the memory for the whole file: null when it cannot.
using WholeFileAllocator = void* (*)(void* context, std::size_t size);
// What loadWhole returns when the file is not one it holds in memory: the kit then reads
// it through the table.
inline constexpr std::int64_t NotLoadedWhole = -2;

// What the archive layer hands the kit: its table and the calls around it.
// A member left null keeps the kit's own pass-through to the plain-file reader.
struct ArchiveLayer {
    CFileAccessTable table;
    int (*reset)();                         // at InitializeSystem, before the table is installed
    int (*setKeyString)(const char* text);  // behind SetArchiveKey
    int (*shutdown)();                      // at ShutDownSystem
    // A file that the layer would decode whole at its open, decoded instead straight into
    // memory from the allocator: its size, -1 when it fails, or NotLoadedWhole.
    std::int64_t (*loadWhole)(const char* path, WholeFileAllocator allocate, void* context);
    // The same file opened instead to be decoded a piece at a time as it is read, in little
    // memory whatever its size: the file, or null with *size -1 when it fails or
    // NotLoadedWhole for one that the table reads a piece at a time anyway. The other three
    // take what it gave: readPieces copies up to count bytes at any offset (the count, -1
    // when the memory for decoding cannot be had), restPieces gives back that memory until
    // the next read, closePieces ends it.
    void* (*openPieces)(const char* path, std::int64_t* size);
    std::int64_t (*readPieces)(void* file, std::uint64_t offset, void* destination, std::size_t count);
    void (*restPieces)(void* file);
    void (*closePieces)(void* file);
};

// Registers the archive layer for the next InitializeSystem. Without one, data files are
// read straight from the plain files.
void RegisterArchiveLayer(const ArchiveLayer& layer);

// The table in force (for the kit's loaders and for tests).
const CFileAccessTable& FileAccess();

// ---------------------------------------------------------------------------------------
// Not kit operations: what this port adds around them
// ---------------------------------------------------------------------------------------

// The calendar time in seconds, as the C library's time(): in headless mode
// MURUKUNO_TIME pins it so that runs repeat exactly.
std::int64_t GetCalendarTime();
