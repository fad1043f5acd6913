#pragma once

#include "app/help.h"
#include "support/colour.h"
#include "support/kit.h"

#include <optional>
#include <string>
#include <vector>

namespace dyx {

/// Facts about the system the program runs on. On Linux the kernel's version stands in
/// for the Windows version; the NT family's behaviour (help engine, sizes) is assumed.
struct SystemInfo {
    int platformId = 2; ///< 2: the NT family
    int major = 0, minor = 0, build = 0;
    std::string servicePack;
    std::string osName; ///< "Debian GNU/Linux 12 (bookworm)"
    bool isXP = false;  ///< the XP look is a Windows XP matter only
    double colours = 0; ///< 2 ^ (planes x bits per pixel) of the display
    bool versionRead = true;

    static SystemInfo read();
};

/// The background brush of the program's windows.
struct Brush {
    enum class Kind { Solid, Resource, Pattern, File } kind = Kind::Solid;
    Colour colour = 0;
    std::string source; ///< bitmap resource name or file name
    friend bool operator==(const Brush&, const Brush&) = default;
};

/// The application object: identity, versions, files and folders, profile settings and
/// facts about the system. Built once by the entry and kept in shared().oApp.
class TApp {
public:
    /// Builds the object and puts the process into its working state (see the members).
    static TApp New(const std::string& appName, const std::string& version, const std::string& description,
                    const std::string& exeName, const std::string& tableKind,
                    const std::vector<std::string>& args, Colour defaultBackground = 0,
                    const std::string& userFolder = "User", const std::string& backupsFolder = "Backups");

    /// Shows the about box; true once it has been closed.
    bool Acerca();
    /// Looks for the folder of an old version's files: every folder below the start that
    /// holds the file, and the folder found before; asks the user to pick one when there
    /// are several, and for the file itself when there is none, unless `noAsk`. True when
    /// a folder was found; it is kept in cDirVer6 and in the profile.
    bool GetVer6Dir(const std::string& startFolder, const std::string& fileName, bool noAsk = false);
    void HelpSetTopic(const std::string& topic = "Apresentação");
    /// Shows a help topic: a context number or a keyword.
    void HelpTopic(const HelpTopicArg& topic);
    void SetBackground(std::optional<int> choice = std::nullopt);
    void StartIniFiles(const std::string& userFolderDefault = "User");
    void StartPublicVars();
    /// Opens a document or web address with the desktop's document opener, the target
    /// being its one argument. True when the opener could be started.
    bool WinStart(const std::string& target);

    std::string cExtParam;
    SystemInfo oSystemInfo;
    double nMaxCores = 0;
    bool lXP = false;
    int nWinVerMajor = 0;
    bool l2000 = false;
    std::string cAppName;
    std::string cAppDesc;
    std::string cAppExe;
    bool lFullScr = false;
    bool lFastExit = true;
    bool lAllOpen = false;
    bool l3D_Lbx = false;
    bool lTitle = false;
    Colour nDefFundo = 0;
    long long nCorFundo = 0;
    std::vector<Colour> aColores = {9799003,  9537120, 10521696, 9211000, 11179650,
                                    11509372, 8418899, 8345392,  10053171};
    std::optional<Brush> oBrush;
    const void* oBmp = nullptr; ///< the logo control of a main window; this program has none
    std::string cBmpLogo = "Logo1";
    std::string cBmpFile = "Fundo.bmp";
    std::string cIniFile;
    std::string cBinFile;
    std::string cHlpFile;
    std::string cBakFile;
    std::string cNetFile;
    std::string cUsrFile;
    std::string cDirBackups = "Backups";
    std::string cDirTemp = "Temp";
    std::string cDirLocalTmp = "Temp";
    std::string cDirUser = "User";
    std::string cDirHlp;
    std::string cDirVer6;
    std::string cFullHlp;
    std::string cHlpTopic;
    std::string cUrlQuor = "http://www.quor.pt";
    std::string cUrlSuporte = "http://www.quor.pt/suporte";
    std::string cUrlPrograma = "http://www.quor.pt/quordyx";
    std::string cUrlUpdate = "http://www.quor.pt/quordyx/update.htm";
    std::string cVerDate = "01/08/2004";
    std::string cVerBuild = "1.0.0";
    int nVerDbf = 1;
    bool lAds = false;
    bool lCdx = false;
    bool lAdsCdx = false;
    bool lNoRdd = false;
    bool lDevelop = false;
    bool lBeta = false;
    bool lHelpChm = false;
    bool lHelpPdf = false;

    /// The maker's notice kept under the first program-data key.
    static constexpr const char* kCopyright = "Copyright (c) Quor - Sistemas de Informação, Lda.";

private:
    void readSystemInfo();
    void findHelpFile();
    void createFolders();
    void prepareLocalTemp();
};

/// One currency of the host's currency table. The texts are the table's own bytes,
/// trimmed; they become Unicode only when shown.
struct Moeda {
    std::string sigla;   ///< code
    std::string simbolo; ///< symbol
    std::string extenso; ///< name in words
    double cambio = 0;   ///< exchange rate
    int decimais = 0;
    std::string posicao; ///< where the symbol stands
    friend bool operator==(const Moeda&, const Moeda&) = default;
};

/// The currencies of the process.
struct Currencies {
    /// The currencies of the host's table, in the order of its first index, as INIT_EUROS
    /// loaded them.
    std::vector<Moeda> aMoedas;
    /// The current currency, an index into aMoedas counted from 1.
    int nMoedaCor = 1;
};
Currencies& currencies();

/// Loads the currency table of the data folder (cUserDir) into aMoedas and makes the
/// first currency the current one. A table that cannot be opened leaves the list empty.
void INIT_EUROS(const std::string& table = "CFG_MOE");

} // namespace dyx
