#include "uAufzeichnung_intern.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/futex.h>
#include <sys/syscall.h>
#endif

namespace station {

// --- Sleeping words ---------------------------------------------------------

void wortSchlafe(std::uint32_t& wort, std::uint32_t stand, Zeit bis, bool shared)
{
    const Zeit nun = jetzt();
    if (bis <= nun)
        return;
    const Zeit rest = bis - nun;
#ifdef __linux__
    timespec dauer{static_cast<time_t>(rest / 1'000'000'000),
                   static_cast<long>(rest % 1'000'000'000)};
    syscall(SYS_futex, &wort, shared ? FUTEX_WAIT : FUTEX_WAIT_PRIVATE, stand, &dauer, nullptr, 0);
#else
    (void)shared;
    if (wortLaden(wort) == stand)
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<Zeit>(rest, kMs)));
#endif
}

void wortWecke(std::uint32_t& wort, bool shared)
{
    std::atomic_ref<std::uint32_t>(wort).fetch_add(1);
#ifdef __linux__
    syscall(SYS_futex, &wort, shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
            0);
#else
    (void)shared;
#endif
}

// --- Processes ---------------------------------------------------------------

namespace {

// The start of a process in clock ticks since boot, and whether it still
// runs (a zombie does not); 0 when there is no such process.
std::uint64_t prozessStart(std::int32_t pid, bool& laeuft)
{
    laeuft = false;
    char pfad[64];
    std::snprintf(pfad, sizeof pfad, "/proc/%d/stat", static_cast<int>(pid));
    FILE* datei = std::fopen(pfad, "re");
    if (datei == nullptr)
        return 0;
    char text[1024];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, datei);
    std::fclose(datei);
    text[n] = '\0';
    // The command name may hold blanks and parentheses: fields count from
    // the last ')'.
    const char* p = std::strrchr(text, ')');
    if (p == nullptr)
        return 0;
    ++p;
    char zustand = '?';
    std::uint64_t start = 0;
    // Field 3 is the state, field 22 the start time.
    int feld = 2;
    while (*p != '\0' && feld < 22) {
        while (*p == ' ')
            ++p;
        ++feld;
        if (feld == 3)
            zustand = *p;
        if (feld == 22)
            start = std::strtoull(p, nullptr, 10);
        while (*p != '\0' && *p != ' ')
            ++p;
    }
    laeuft = zustand != 'Z' && zustand != 'X' && zustand != 'x';
    return start;
}

} // namespace

bool istTot(std::int32_t pid, std::uint64_t startzeit)
{
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    bool laeuft = false;
    const std::uint64_t start = prozessStart(pid, laeuft);
    if (start == 0)
        return kill(pid, 0) != 0 && errno == ESRCH;
    return !laeuft || (startzeit != 0 && start != startzeit);
}

std::int32_t eigenePid()
{
    return getpid();
}

std::uint64_t eigenerStart()
{
    bool laeuft = false;
    return prozessStart(getpid(), laeuft);
}

// --- The object ---------------------------------------------------------------

std::string busObjektName(const std::string& name)
{
    return busObjektName(name, geteuid());
}

// Opens the object, creating it for this user alone when there is none yet,
// and maps it once its creator has written its head. Returns 0 or a refusal.
int bildeAb(const std::string& objekt, BusSpeicher*& speicher)
{
    int fd = -1;
    bool neu = false;
    // Bounded: the object may vanish between a failed create and the open.
    for (int versuch = 0; versuch < 100 && fd < 0; ++versuch) {
        fd = shm_open(objekt.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        neu = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = shm_open(objekt.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0 && errno != ENOENT)
            return errno == EACCES ? kBusFremd : errno;
    }
    if (fd < 0)
        return ENOENT;
    const auto fehler = [fd](int code) {
        close(fd);
        return code;
    };
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0)
        return fehler(errno);
    // Only this user's object, and only while no one else may read or
    // write it: what is in it steers this station's waits.
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0 || !S_ISREG(info.st_mode))
        return fehler(kBusFremd);
    if (neu) {
        // Exactly this user's, whatever the umask took away.
        if (fchmod(fd, 0600) != 0 || ftruncate(fd, sizeof(BusSpeicher)) != 0)
            return fehler(errno);
    } else {
        // The creator sets the size right after creating it.
        for (int i = 0; i < 1000 && info.st_size == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fstat(fd, &info) != 0)
                return fehler(errno);
        }
        if (info.st_size != static_cast<off_t>(sizeof(BusSpeicher)))
            return fehler(kBusAnderesFormat);
    }
    void* karte = mmap(nullptr, sizeof(BusSpeicher), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int mmapFehler = errno;
    close(fd);
    if (karte == MAP_FAILED)
        return mmapFehler;
    auto* s = static_cast<BusSpeicher*>(karte);
    if (!kopfStimmt(s, neu)) {
        munmap(karte, sizeof(BusSpeicher));
        return kBusAnderesFormat;
    }
    speicher = s;
    return 0;
}

void gibFrei(BusSpeicher* speicher)
{
    munmap(speicher, sizeof(BusSpeicher));
}

void entferneBus(const std::string& name)
{
    shm_unlink(busObjektName(name).c_str());
}

void entferneBusse(const std::string& praefix)
{
    // POSIX shared memory lives in /dev/shm on Linux.
    const std::string anfang = busObjektName(praefix).substr(1);
    DIR* ordner = opendir("/dev/shm");
    if (ordner == nullptr)
        return;
    std::vector<std::string> weg;
    while (const dirent* eintrag = readdir(ordner)) {
        if (std::string_view(eintrag->d_name).starts_with(anfang))
            weg.push_back(std::string("/") + eintrag->d_name);
    }
    closedir(ordner);
    for (const std::string& objekt : weg)
        shm_unlink(objekt.c_str());
}

} // namespace station
