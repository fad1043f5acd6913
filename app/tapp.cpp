/*
 * Builds the application object and puts the process in its working state. New runs readSystemInfo
 * first, because findHelpFile needs the l2000 it sets. It then derives every file name from
 * exeName, turns the arguments into cExtParam and creates the folders and the local temp folder.
 * StartIniFiles may replace cDirUser and nCorFundo from the profile. For that reason
 * StartPublicVars and SetBackground run after it, publishing into shared() and choosing the brush.
 * Windows paths are mapped through os::toHostPath, and one with no host counterpart counts as
 * absent.
 */
#include "app/tapp.h"

#include "app/help.h"
#include "core/codepage.h"
#include "core/cp1252.h"
#include "errors/system_facts.h"
#include "os/clock.h"
#include "os/win_path.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/profile.h"
#include "support/shared_settings.h"
#include "support/sounds.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>

namespace fs = std::filesystem;

namespace dyx {

namespace {

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A profile read gives nothing when the file cannot be read: the member keeps its default.
std::string textOf(const Value& v, const std::string& fallback = "") {
    return v.isText() ? v.text() : fallback;
}

bool contains(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

bool fileExists(const std::string& winPath) {
    // A path with no host counterpart counts as missing, as does any error from the file system.
    const auto host = os::toHostPath(winPath);
    std::error_code ec;
    return host && fs::is_regular_file(*host, ec);
}

bool folderExists(const std::string& winPath) {
    const auto host = os::toHostPath(winPath);
    std::error_code ec;
    return host && fs::is_directory(*host, ec);
}

// One level, as the window kit's folder creation does; a failure is not reported.
void makeFolder(const std::string& winPath) {
    if (const auto host = os::toHostPath(winPath)) {
        std::error_code ec;
        fs::create_directory(*host, ec);
    }
}

} // namespace

SystemInfo SystemInfo::read() {
    SystemInfo info;
    struct utsname u {};
    if (uname(&u) != 0) {
        info.versionRead = false;
        return info;
    }
    // "6.1.0-18-amd64": major, minor and the patch level as the build number.
    std::istringstream release(u.release);
    char dot = 0;
    // Each int read stops at the first non-digit, so "6.1.0-18-amd64" gives major 6, minor 1 and
    // build 0.
    release >> info.major >> dot >> info.minor >> dot >> info.build;
    info.osName = errors::readOs().name + " (" + u.sysname + " " + u.release + ")";
    return info;
}

TApp TApp::New(const std::string& appName, const std::string& version, const std::string& description,
               const std::string& exeName, const std::string& tableKind, const std::vector<std::string>& args,
               Colour defaultBackground, const std::string& userFolder, const std::string& backupsFolder) {
    TApp a;
    // Empty folder names fall back to "User" and "Backups".
    const std::string user = userFolder.empty() ? "User" : userFolder;
    const std::string backups = backupsFolder.empty() ? "Backups" : backupsFolder;

    a.readSystemInfo();

    const std::string kind = upperAscii(tableKind);
    // A substring test on the upper-cased kind: "cdx" sets only lCdx, "ADSCDX" sets lAds, lCdx and
    // lAdsCdx, and a kind with neither sets lNoRdd.
    a.lAds = contains(kind, "ADS");
    a.lCdx = contains(kind, "CDX");
    a.lAdsCdx = a.lAds && a.lCdx;
    a.lNoRdd = !a.lAds && !a.lCdx;

    a.cAppName = appName;
    a.cAppDesc = description;
    a.cAppExe = exeName;
    a.cVerBuild = version;
    a.nDefFundo = defaultBackground;
    // With exeName "DyxWin" these become "DyxWin.ini", "DyxWin.bin", "DyxWin.hlp", "DyxWin" and
    // "DyxWin.net".
    a.cIniFile = exeName + ".ini";
    a.cBinFile = exeName + ".bin";
    a.cHlpFile = exeName + ".hlp";
    a.cBakFile = exeName;
    a.cNetFile = exeName + ".net";
    a.cUsrFile = "CFG_USR";
    a.cDirUser = user;
    a.cDirBackups = backups;

    a.findHelpFile();

    // A switch typed with its own "/" is not doubled: "/develop beta" gives "/DEVELOP/BETA".
    for (const auto& arg : args)
        a.cExtParam += "/" + upperAscii(arg.rfind('/', 0) == 0 ? arg.substr(1) : arg);
    // Substring tests: any switch starting with "/DEVELOP" or "/BETA" turns the flag on.
    a.lDevelop = contains(a.cExtParam, "/DEVELOP");
    a.lBeta = contains(a.cExtParam, "/BETA");

    a.createFolders();
    a.prepareLocalTemp();

    a.StartIniFiles(user);
    a.StartPublicVars();
    a.SetBackground();
    return a;
}

void TApp::readSystemInfo() {
    oSystemInfo = SystemInfo::read();
    // After a failed uname the program goes on with version 0.0.0.
    if (!oSystemInfo.versionRead)
        MSGINFO("Error on calling GetVersionExA()");
    oSystemInfo.colours = desktop().displayColours();
    nMaxCores = oSystemInfo.colours;
    lXP = oSystemInfo.isXP;
    nWinVerMajor = oSystemInfo.major;
    // Every Linux desktop gives what the program wants of a Windows 2000 or later: the
    // help engine's calls and the newer dialog sizes.
    l2000 = true;
}

void TApp::findHelpFile() {
    const std::string docs = "System\\Docs";
    // A help file in System\Docs wins over one in the current folder.
    if (fileExists(docs + "\\" + cHlpFile)) {
        cDirHlp = FULLDIR(docs);
        cFullHlp = FULLDIR(docs + "\\" + cHlpFile);
    } else if (fileExists(cHlpFile)) {
        cDirHlp = FULLDIR();
        cFullHlp = FULLDIR(cHlpFile);
    }
    if (!cFullHlp.empty()) {
        if (l2000) {
            SETHELPFILE(cFullHlp);
            HELPSETTOPIC("Apresentação");
        }
        cHlpTopic = "Apresentação";
    }
    lHelpChm = fileExists(cDirHlp + "\\" + cAppExe + ".Chm");
    lHelpPdf = fileExists(cDirHlp + "\\" + cAppExe + ".Pdf");
}

void TApp::createFolders() {
    if (!folderExists(cDirUser))
        makeFolder(cDirUser);
    if (!folderExists(cDirBackups))
        makeFolder(cDirBackups);
}

void TApp::prepareLocalTemp() {
    const std::string folder = "C:\\Quor\\Temp\\" + cAppName;
    const std::string notes = folder + "\\!Notas.txt";
    // The notes file marks a prepared folder: once it exists, nothing is created or written again.
    if (!fileExists(notes)) {
        // Parents come first, because makeFolder creates only one level.
        for (const std::string& f : {std::string("C:\\Quor"), std::string("C:\\Quor\\Temp"), folder})
            if (!folderExists(f))
                makeFolder(f);
        if (folderExists(folder)) {
            const std::string text = "\r\nEsta pasta contem ficheiros temporários criados pelo programa " +
                                     cAppName + "." + "\r\n\r\n" +
                                     "Os ficheiros podem ser apagados manualmente mas não apague a pasta." +
                                     "\r\n\r\n";
            if (const auto host = os::toHostPath(notes)) {
                std::ofstream out(*host, std::ios::binary);
                out << utf8ToCp1252(text);
            }
        }
    }
    // If the notes file could not be made, temporary files go to cDirTemp instead.
    cDirLocalTmp = fileExists(notes) ? folder : cDirTemp;
}

void TApp::StartIniFiles(const std::string& userFolderDefault) {
    INI_SET(cIniFile);

    const std::string program = "Dados do Programa " + cAppName;
    const std::pair<const char*, std::string> stamps[] = {
        {"COPYRIGHT....................", kCopyright},
        {"Descrição....................", rtrim(cAppDesc)},
        {"Versão.......................", rtrim(cVerBuild)},
    };
    for (const auto& [key, value] : stamps) {
        // A stamp whose read value differs from the current one is rewritten, with one beep for
        // each.
        if (textOf(INI_READ(program, key, value)) != value) {
            INI_WRITE(program, key, value);
            BEEP();
        }
    }

    const std::string section = "Sistema e Interface";
    auto flag = [&](const char* key, double def) { return NINI_READ(section, key, def); };
    // The profile can move the user folder; StartPublicVars then publishes this value as cUserDir.
    cDirUser =
        textOf(INI_READ(section, "Pasta de ficheiros.....(User)", userFolderDefault), userFolderDefault);
    cDirVer6 = textOf(INI_READ(section, "Pasta dos ficheiros antigos..", ""));
    lFullScr = flag("Janela principal maximizada..", 0) == 1;
    // True when the key is 0, that is, when exit is not to be confirmed.
    lFastExit = flag("Confirmar saida do programa..", 0) == 0;
    lAllOpen = flag("Ficheiros sempre abertos.....", 1) == 1;
    l3D_Lbx = flag("Listas em 3D.................", 0) == 1;
    lTitle = flag("Nome da firma como titulo....", 0) == 1;
    cBmpFile = textOf(INI_READ(section, "Ficheiro de fundo ...........", ""));
    nCorFundo = static_cast<long long>(flag("Cor de fundo.................", static_cast<double>(nDefFundo)));
}

void TApp::StartPublicVars() {
    SharedSettings& s = shared();
    s.nDlgBkCor = desktop().buttonFaceColour();
    s.aCoords = desktop().desktopArea();
    // Width bands: a right edge of 640 gives 1, 800 gives 2 and 1024 gives 3.
    s.nDesktop = s.aCoords.right < 650 ? 1 : s.aCoords.right > 810 ? 3 : 2;
    s.dDataTrab = os::clock().localNow().date;
    s.cDefPrn = "";
    s.nMaxCores = nMaxCores;
    s.lXP = lXP;
    s.XP = lXP ? 6 : 0;
    s.lAds = lAds;
    s.cExtParam = cExtParam;
    s.lDevelop = lDevelop;
    s.lBeta = lBeta;
    s.cUserDir = cDirUser;
}

void TApp::SetBackground(std::optional<int> choiceArg) {
    // An explicit choice outranks the profile's nCorFundo.
    const long long choice = choiceArg ? *choiceArg : nCorFundo;
    static constexpr Colour kEntries[] = {0,        9537120, 10521696, 9211000,  11179650,
                                          11509372, 8418899, 8345392,  10053171, 0};
    Brush brush;
    std::string logo = "Logo1";
    if (choice >= 1 && choice <= 10) {
        // Choice 1 takes nDefFundo; choices 2 to 10 take kEntries[choice - 1], so 3 takes
        // kEntries[2].
        nCorFundo = choice == 1 ? nDefFundo : kEntries[choice - 1];
        brush.colour = static_cast<Colour>(nCorFundo);
    } else if (choice >= 11 && choice <= 13) {
        nCorFundo = choice;
        brush.kind = Brush::Kind::Resource;
        brush.source = "Fundo" + std::to_string(choice - 10);
        logo = "Logo2";
    } else if (choice == 14) {
        nCorFundo = choice;
        brush.kind = Brush::Kind::Pattern;
    } else if (choice == 15) {
        nCorFundo = choice;
        brush.kind = Brush::Kind::File;
        brush.source = cBmpFile;
    } else {
        // Any other choice leaves nCorFundo unchanged and uses its value as a plain colour.
        brush.colour = static_cast<Colour>(nCorFundo);
    }
    // The program has no main window to paint: the brush is only kept.
    oBrush = brush;
    cBmpLogo = logo;
}

void TApp::HelpSetTopic(const std::string& topic) {
    // Without a help file the topic is not stored at all.
    if (cFullHlp.empty())
        return;
    std::string plain;
    for (char c : NOHIBITS(topic))
        if (c != ' ' && c != ',')
            plain += c;
    // The stored copy has NOHIBITS applied and its spaces and commas removed; the engine is given
    // the topic unchanged.
    cHlpTopic = plain;
    if (l2000)
        HELPSETTOPIC(topic);
}

} // namespace dyx
