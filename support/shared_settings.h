#pragma once

#include "os/date.h"
#include "support/colour.h"
#include "support/kit.h"

#include <string>

namespace dyx {

class TApp;

/// The process-wide shared settings: values that live for the whole run and that any
/// module reads or overwrites by name. None is saved anywhere.
struct SharedSettings {
    // Declared by the application object's start-up.
    Colour nDlgBkCor = NRGB(192, 192, 192); ///< background of dialogs: the button-face colour
    Rect aCoords;                           ///< client rectangle of the desktop
    int nDesktop = 2;                       ///< 1 below 650 pixels wide, 3 above 810, else 2
    os::Date dDataTrab;                     ///< the working date
    std::string cDefPrn;                    ///< chosen printer, none yet
    double nMaxCores = 0;                   ///< number of colours of the display
    bool lXP = false;                       ///< Windows XP look and sizes
    int XP = 0;                             ///< layout offset: 6 with lXP
    bool lAds = false;
    std::string cExtParam; ///< the command-line switches, "/" + each argument upper-cased
    bool lDevelop = false;
    bool lBeta = false;
    std::string cUserDir; ///< the host program's data folder

    // Declared by the entry.
    TApp* oApp = nullptr;
    bool I_NET = true;            ///< multi-station operation: the station file opens shared
    const void* oMsg = nullptr;   ///< message bar of a main window; this program has none
    const void* oStSay = nullptr; ///< status text of a main window; none
    bool EXCLUSIVE = true;        ///< open-mode argument value: exclusive
    bool SHARED = false;          ///< open-mode argument value: shared
    bool lAbortProg = true;
    std::string cCorrUser = std::string(20, ' ');
    std::string cCorrPass = std::string(20, ' ');
    int nCorrUser = 1;
    int nCorrNivel = 1;
    int nCorrPosto = 1;
    std::string cCorrPosto = "12345678";
    std::string cCorrAcess = std::string(30, ' ');
};

/// The one registry of shared settings.
SharedSettings& shared();

} // namespace dyx
