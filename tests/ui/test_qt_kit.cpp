/*
 * Drives the installed Qt kit through the program's message calls, wait window, notice strip,
 * timed message, pickers, event refresh and wave sounds, checking what each window shows and what
 * it answers. Each fixture installs a QtKit. The modal_catcher helpers hand a test its window once
 * it is shown; the test reads the controls by object name, then presses a key or clicks to end the
 * window. Several tests hold a HangGuard, so a window that will not close fails the test instead
 * of hanging it. The last tests build small RIFF wave files byte by byte to check waveLength.
 */
#include "support/kit.h"
#include "support/messages.h"
#include "tests/common/modal_catcher.h"
#include "ui/qt_kit.h"
#include "ui/sound_canberra.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using namespace dyx;
using dyx::ui::QtKit;

// Failures print Qt's strings as text.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Every test here speaks through the real Qt kit, installed for the test's length.
class QtKitTest : public ::testing::Test {
protected:
    void SetUp() override { installKit(&kit); }
    QtKit kit;
};

// A window that fails to close would wait for a user who never comes. This ends every
// modal window after a generous while, so such a fault fails the test instead of hanging it.
class HangGuard {
public:
    HangGuard() {
        timer_.setSingleShot(true);
        // On timeout it marks itself fired and rejects the active modal dialog, then the next one,
        // until none is left or the active modal widget is not a QDialog.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            fired_ = true;
            while (QWidget* modal = QApplication::activeModalWidget()) {
                auto* dialog = qobject_cast<QDialog*>(modal);
                if (!dialog)
                    break;
                dialog->done(QDialog::Rejected);
            }
        });
        // Thirty seconds, far beyond any window the tests expect to end.
        timer_.start(30000);
    }
    // Fails the test only if the timer had to close something.
    ~HangGuard() { EXPECT_FALSE(fired_) << "a window stayed open until the guard closed it"; }

private:
    QTimer timer_;
    bool fired_ = false;
};

using test::visibleWindow;
using test::whenBoxShown;
using test::whenLoopRuns;
using test::whenShown;

// A key as the user types it: to the focused control of the window, or the window itself.
void press(QWidget* window, int key) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    // Both the press and the release are sent, because a button pressed with Space clicks only on
    // release.
    QApplication::sendEvent(target, &down);
    QApplication::sendEvent(target, &up);
}

QPushButton* buttonWithText(QWidget* parent, const QString& text) {
    // Compares the full text, & included, and skips hidden buttons. Answers the first match, or
    // null when there is none.
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

QStringList plainTexts(const QList<QAbstractButton*>& buttons) {
    QStringList texts;
    // Removes every &, so a caption such as "O&k" compares as "Ok".
    for (const QAbstractButton* b : buttons)
        texts << QString(b->text()).remove(QLatin1Char('&'));
    return texts;
}

// Pictures go to the test's working folder, for a person to look at.
void screenshot(QWidget* w, const QString& name) {
    const QByteArray env = qgetenv("DYX_TEST_WORK");
    // DYX_TEST_WORK, read as local 8-bit text, chooses the folder; otherwise the folder is
    // dyx-screenshots under the temporary path. A failed mkpath shows up as a failed save.
    const QString folder =
        env.isEmpty() ? QDir::tempPath() + QStringLiteral("/dyx-screenshots") : QString::fromLocal8Bit(env);
    QDir().mkpath(folder);
    EXPECT_TRUE(w->grab().save(folder + QLatin1Char('/') + name)) << name.toStdString();
}

} // namespace

TEST_F(QtKitTest, EnterTakesTheQuestionsDefaultAnswer) {
    struct Case {
        const char* name;
        std::function<bool()> ask;
        bool expected;
        const char* defaultButton;
    };
    // MSGNOYES makes No the default and MSGYESNO makes Yes, so Return answers false and true. The
    // default button's object name is read before the key is pressed.
    const Case cases[] = {
        {"MSGNOYES", [] { return MSGNOYES("Repor as cópias ?"); }, false, "noButton"},
        {"MSGYESNO", [] { return MSGYESNO("Continuar ?"); }, true, "yesButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HangGuard guard;
        QString preselected;
        whenBoxShown([&](QMessageBox* box) {
            preselected = box->defaultButton() ? box->defaultButton()->objectName() : QString();
            press(box, Qt::Key_Return);
        });
        EXPECT_EQ(c.ask(), c.expected);
        EXPECT_EQ(preselected, QLatin1String(c.defaultButton));
    }
}

TEST_F(QtKitTest, BoxShowsLineBreaksAndPortugueseButtons) {
    struct Case {
        const char* name;
        std::function<bool()> show;
        QMessageBox::Icon icon;
        QStringList buttons;
        const char* press;
        bool expected;
    };
    // MSGSTOP answers nothing, so its lambda uses the comma operator to give false. Each case
    // clicks the named button and expects the matching answer. The caption keeps its leading space
    // in both the title and the accessible name.
    const Case cases[] = {
        {"MSGYESNO",
         [] { return MSGYESNO("Primeira linha\r\nSegunda linha", " Repor copias"); },
         QMessageBox::Question,
         {"Sim", "Não"},
         "noButton",
         false},
        {"MSGYESNO Sim",
         [] { return MSGYESNO("Primeira linha\r\nSegunda linha", " Repor copias"); },
         QMessageBox::Question,
         {"Sim", "Não"},
         "yesButton",
         true},
        {"MSGSTOP",
         [] { return MSGSTOP("Primeira linha\r\nSegunda linha", " Repor copias"), false; },
         QMessageBox::Critical,
         {"OK"},
         "okButton",
         false},
    };
    // Only the first box shown is saved as a picture.
    bool shot = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HangGuard guard;
        whenBoxShown([&](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral(" Repor copias"));
            EXPECT_EQ(box->accessibleName(), QStringLiteral(" Repor copias"));
            EXPECT_EQ(box->text(), QStringLiteral("Primeira linha\nSegunda linha"));
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(plainTexts(box->buttons()), c.buttons);
            QStringList spoken;
            for (const QAbstractButton* b : box->buttons())
                spoken << b->accessibleName();
            // Each button's accessible name must equal its caption without the &.
            EXPECT_EQ(spoken, c.buttons);
            if (!shot) {
                screenshot(box, QStringLiteral("message_box.png"));
                shot = true;
            }
            auto* button = box->findChild<QPushButton*>(QLatin1String(c.press));
            ASSERT_NE(button, nullptr);
            button->click();
        });
        EXPECT_EQ(c.show(), c.expected);
    }
}

TEST_F(QtKitTest, AboutBoxHasNoIconOfItsOwn) {
    HangGuard guard;
    whenBoxShown([](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("DyxWin"));
        // The CRLF in the about text arrives as one line feed; Escape closes the box.
        EXPECT_EQ(box->text(), QStringLiteral("Versão 2.2\nQuor"));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_TRUE(box->iconPixmap().isNull());
        press(box, Qt::Key_Escape);
    });
    MSGABOUT("DyxWin", "Versão 2.2\r\nQuor");
}

TEST_F(QtKitTest, WaitWindowStandsOnItsRectWhileTheActionRuns) {
    struct Case {
        const char* name;
        // Rect is top, left, bottom, right, so {370, 371, 398, 653} gives x 371, y 370 and a size
        // of 653 - 371 = 282 by 398 - 370 = 28. With halves, 370.5 and 371.5 go down to 370 and
        // 371, and the size stays 282 by 28.
        Rect rect;
        QRect expected;
    };
    // A half pixel goes toward the top left; the size stays.
    const Case cases[] = {
        {"whole", Rect{370, 371, 398, 653}, QRect(371, 370, 282, 28)},
        {"halves", Rect{370.5, 371.5, 398.5, 653.5}, QRect(371, 370, 282, 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        // The action runs once, with the window already shown, and uses the window handed to it to
        // change the text.
        kit.runWithWaitWindow(WaitRequest{" Aguarde por favor ...", "", c.rect}, [&](WaitWindow& window) {
            ++runs;
            auto* w = visibleWindow<QDialog>(QStringLiteral("waitWindow"));
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->geometry(), c.expected);
            EXPECT_TRUE(w->isModal());
            EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
            auto* text = w->findChild<QLabel*>(QStringLiteral("waitText"));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), QStringLiteral(" Aguarde por favor ..."));
            EXPECT_EQ(text->geometry(), QRect(4, 8, 276, 16));
            EXPECT_EQ(text->font().pixelSize(), 12);
            EXPECT_TRUE(text->font().bold());
            const auto band = w->findChild<QWidget*>(QStringLiteral("waitBand"));
            const auto panel = w->findChild<QWidget*>(QStringLiteral("waitPanel"));
            ASSERT_TRUE(band && panel);
            // The band sits 2 pixels in from the window edge and the panel 2 more. The label
            // shares the panel's left edge and width and starts 8 pixels from the top.
            EXPECT_EQ(band->geometry(), QRect(2, 2, 280, 26));
            EXPECT_EQ(panel->geometry(), QRect(4, 4, 276, 22));

            window.setText("A copiar ficheiros");
            EXPECT_EQ(text->text(), QStringLiteral("A copiar ficheiros"));
            // Changing the text also changes the window's accessible name.
            EXPECT_EQ(w->accessibleName(), QStringLiteral("A copiar ficheiros"));
            // The work, not the user, decides when the window goes.
            press(w, Qt::Key_Escape);
            // SYSREFRESH lets queued events run, so a close that Escape had set off would have
            // happened by now.
            SYSREFRESH();
            EXPECT_TRUE(w->isVisible());
            if (&c == &cases[0])
                screenshot(w, QStringLiteral("wait_window.png"));
        });
        EXPECT_EQ(runs, 1);
        // The window is gone once the action returns.
        EXPECT_EQ(visibleWindow(QStringLiteral("waitWindow")), nullptr);
    }
}

TEST_F(QtKitTest, MsgrunWithCaptionCentresATitledWindow) {
    QString title, text;
    QRect geometry;
    // With a caption, MSGRUN titles the window and centres its text, leaves no close button in the
    // title bar, and places the window at the middle of the desktop area.
    MSGRUN(std::string("A preparar a lista"), " Cópias", [&](WaitWindow&) {
        auto* w = visibleWindow<QDialog>(QStringLiteral("waitWindow"));
        ASSERT_NE(w, nullptr);
        title = w->windowTitle();
        geometry = w->geometry();
        auto* label = w->findChild<QLabel*>(QStringLiteral("waitText"));
        ASSERT_NE(label, nullptr);
        text = label->text();
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
        // The text's row leaves a column of room on either side.
        EXPECT_GE(label->x(), 1);
        EXPECT_LE(label->geometry().right(), w->width() - 1);
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text));
        EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    });
    EXPECT_EQ(title, QStringLiteral(" Cópias"));
    EXPECT_EQ(text, QStringLiteral("A preparar a lista"));
    const Rect area = kit.desktopArea();
    // The midpoint is truncated to whole pixels, and the window centre may miss it by a Manhattan
    // length of 2.
    const QPoint middle(int((area.left + area.right) / 2), int((area.top + area.bottom) / 2));
    EXPECT_LE((geometry.center() - middle).manhattanLength(), 2);
    EXPECT_EQ(visibleWindow(QStringLiteral("waitWindow")), nullptr);
}

TEST_F(QtKitTest, NoticeStripLaysOutAndClosesWithItsButton) {
    // Pressing Ok while the opening sound still plays must close it as well as pressing it later.
    const struct {
        const char* name;
        bool pressWhileOpening;
    } cases[] = {{"after opening", false}, {"while opening", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HangGuard guard;
        const NoticeRequest request =
            topMsgLayout("Opção reservada a utilizadores com direitos de SUPERVISOR", Rect{0, 0, 768, 1024});
        int opened = 0;
        // The callback runs once while the strip is up, and the strip is gone when noticeStrip
        // returns.
        kit.noticeStrip(request, [&] {
            ++opened;
            auto* strip = visibleWindow<QDialog>(QStringLiteral("noticeStrip"));
            ASSERT_NE(strip, nullptr);
            // The Ok button ends at 953 + 48 = 1001, inside the strip's 1007-pixel width.
            EXPECT_EQ(strip->geometry(), QRect(5, 5, 1007, 32));
            EXPECT_TRUE(strip->isModal());
            const auto child = [&](const char* name) {
                return strip->findChild<QWidget*>(QLatin1String(name));
            };
            ASSERT_TRUE(child("noticeBand") && child("noticeText") && child("okButton"));
            EXPECT_EQ(child("noticeBand")->geometry(), QRect(4, 4, 943, 26));
            EXPECT_EQ(child("noticeText")->geometry(), QRect(6, 8, 939, 18));
            EXPECT_EQ(child("okButton")->geometry(), QRect(953, 2, 48, 26));
            auto* text = qobject_cast<QLabel*>(child("noticeText"));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), QString::fromStdString(request.text));
            EXPECT_EQ(text->font().pixelSize(), 14);
            EXPECT_TRUE(text->font().bold());
            auto* ok = qobject_cast<QAbstractButton*>(child("okButton"));
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(ok->text(), QStringLiteral("O&k"));
            EXPECT_EQ(ok->accessibleName(), QStringLiteral("Ok"));
            if (c.pressWhileOpening) {
                ok->click();
            } else {
                screenshot(strip, QStringLiteral("notice_strip.png"));
                // After the picture is taken, the click is handed to whenLoopRuns instead of being
                // made at once.
                whenLoopRuns([ok] { ok->click(); });
            }
        });
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(visibleWindow(QStringLiteral("noticeStrip")), nullptr);
    }
}

TEST_F(QtKitTest, TimedMessageGoesOnAKeyOrAClick) {
    // Both a key sent to the focused control or to the window and a bare left mouse press with no
    // release must close the message.
    const struct {
        const char* name;
        std::function<void(QWidget*)> dismiss;
    } cases[] = {
        {"key", [](QWidget* w) { press(w, Qt::Key_Space); }},
        {"click",
         [](QWidget* w) {
             QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(w, &click);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HangGuard guard;
        QString shown;
        // LeftOpen::Fail is passed, so the window must not be left open by the handler.
        whenShown(
            "timedMessage",
            [&](QDialog* w) {
                if (auto* label = w->findChild<QLabel*>(QStringLiteral("timedText")))
                    shown = label->text();
                c.dismiss(w);
            },
            test::LeftOpen::Fail);
        // Far longer than the guard: only the key or the click can end it in time.
        MSGWAIT("Cópia terminada\r\ncom sucesso", 3600);
        EXPECT_EQ(shown, QStringLiteral("Cópia terminada\ncom sucesso"));
        EXPECT_EQ(visibleWindow(QStringLiteral("timedMessage")), nullptr);
    }
}

TEST_F(QtKitTest, TimedMessageClosesItselfWhenItsTimeIsUp) {
    HangGuard guard;
    // A time of 0 must close the message with no input; if the guard has to close it, the test
    // fails.
    MSGWAIT("Já está", 0);
    EXPECT_EQ(visibleWindow(QStringLiteral("timedMessage")), nullptr);
}

TEST_F(QtKitTest, PickersAnswerThePathOrNothingWhenCancelled) {
    // A temporary root holds a Backups folder and an empty firm.dbf, which give the pickers real
    // paths to answer with. QTemporaryDir removes them at the end.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.path() + QStringLiteral("/Backups");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = root.path() + QStringLiteral("/firm.dbf");
    {
        // The inner scope closes the file, so it exists on disk before the pickers look.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    struct Case {
        const char* name;
        const char* window;
        std::function<std::string()> choose;
        QString title;
        QString pressButton;
        QString expected;
        QStringList labels; ///< labels the dialog must show
    };
    // The folder cases start in Backups, and the chosen case also expects its text as a label. The
    // file cases start in the root, one with a .dbf filter and one with none.
    const Case cases[] = {
        {"folder chosen",
         "folderPicker",
         [&] {
             return kit.chooseFolder(FolderRequest{"Seleccione a pasta de destino", folder.toStdString(),
                                                   "Escolha a pasta das cópias", std::nullopt, 3});
         },
         "Seleccione a pasta de destino",
         "Escolher",
         folder,
         {"Pasta:", "Escolha a pasta das cópias"}},
        {"folder cancelled",
         "folderPicker",
         [&] {
             return kit.chooseFolder(
                 FolderRequest{"Seleccione a pasta de destino", folder.toStdString(), "", std::nullopt, 3});
         },
         "Seleccione a pasta de destino",
         "Cancelar",
         "",
         {"Pasta:"}},
        {"file chosen",
         "filePicker",
         [&] {
             return kit.chooseFile(FileRequest{"Tabela", "Tabelas (*.dbf)", root.path().toStdString()});
         },
         "Tabela",
         "Abrir",
         file,
         {"Nome:"}},
        {"file cancelled",
         "filePicker",
         [&] {
             return kit.chooseFile(FileRequest{"Tabela", "", root.path().toStdString()});
         },
         "Tabela",
         "Cancelar",
         "",
         {"Nome:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HangGuard guard;
        whenShown(
            c.window,
            [&](QDialog* box) {
                EXPECT_EQ(box->windowTitle(), c.title);
                EXPECT_EQ(box->accessibleName(), c.title);
                QStringList visibleLabels;
                for (const QLabel* l : box->findChildren<QLabel*>())
                    if (l->isVisible())
                        visibleLabels << l->text();
                for (const QString& label : c.labels)
                    EXPECT_TRUE(visibleLabels.contains(label)) << label.toStdString();
                auto* files = box->findChild<QFileDialog*>();
                ASSERT_NE(files, nullptr);
                // For a file, the path is selected in the inner QFileDialog before Abrir is
                // clicked. The folder picker already starts on the folder, so Escolher alone
                // answers it.
                if (c.pressButton == QLatin1String("Abrir"))
                    files->selectFile(c.expected);
                QPushButton* button = buttonWithText(box, c.pressButton);
                ASSERT_NE(button, nullptr);
                // Every picker must offer Cancelar, whichever button the case presses.
                EXPECT_NE(buttonWithText(box, QStringLiteral("Cancelar")), nullptr);
                button->click();
            },
            test::LeftOpen::Fail);
        // The picker answers the chosen path, or an empty string when cancelled.
        EXPECT_EQ(QString::fromStdString(c.choose()), c.expected);
    }
}

TEST_F(QtKitTest, RefreshRunsPendingWorkAndDeferredDeletes) {
    bool ran = false;
    // A queued call and a deferred delete both wait for the event loop, and SYSREFRESH must run
    // both. The QPointer turns null once the object is deleted.
    QMetaObject::invokeMethod(
        qApp, [&] { ran = true; }, Qt::QueuedConnection);
    QPointer<QObject> doomed = new QObject;
    doomed->deleteLater();
    SYSREFRESH();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(doomed.isNull());
}

TEST_F(QtKitTest, WavesAreFoundWithoutRegardToCaseAndPlayWithoutADevice) {
    // Names match a bundled wave whatever their letter case; an extension, an unknown name or an
    // empty name finds nothing. playWave answers whether the wave was found, both with and without
    // waiting.
    const struct {
        const char* name;
        bool exists;
    } cases[] = {{"sd_fimok", true},  {"SD_ERROR", true},      {"SD_FimOK", true},
                 {"SD_Tiiim", false}, {"SD_FimOK.wav", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Waiting for the end must not hang where no device ever reports one.
        EXPECT_EQ(kit.playWave(c.name, true), c.exists);
        EXPECT_EQ(kit.playWave(c.name, false), c.exists);
    }
    // The resource path carries the file's own spelling, SD_FimOK, whatever case is asked for.
    EXPECT_EQ(ui::waveResourcePath("SD_FIMOK"), QStringLiteral(":/sounds/SD_FimOK.wav"));
}

namespace {

// Little-endian, low byte first: 11025 is 0x2B11, which is written as 11 2B 00 00.
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

QByteArray chunk(const char* id, const QByteArray& body, quint32 declared) {
    // The size field holds the declared size, which may differ from the body, so cases can state
    // sizes that do not match.
    QByteArray c = QByteArray(id, 4) + le32(declared) + body;
    // RIFF pads a chunk of odd length with one zero byte, which its size does not count.
    if (body.size() % 2)
        c += '\0';
    return c;
}

// 8-bit mono PCM at `rate` samples a second.
QByteArray fmtChunk(quint32 rate) {
    QByteArray body;
    body += QByteArray::fromHex("01000100"); // PCM, one channel
    body += le32(rate) + le32(rate);         // sample rate, byte rate
    body += QByteArray::fromHex("01000800"); // block align 1, 8 bits
    // The body is 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, which matches the declared size.
    return chunk("fmt ", body, 16);
}

QByteArray riff(const QByteArray& chunks) {
    // The RIFF size counts the 4 bytes of the WAVE tag plus every chunk, but not the 8-byte RIFF
    // header.
    return "RIFF" + le32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

} // namespace

TEST(WaveLength, ReadsTheLengthFromFormatAndData) {
    using std::chrono::milliseconds;
    // 11025 bytes of 8-bit mono at 11025 bytes a second last exactly one second.
    const QByteArray second(11025, '\x80');
    // The length is data bytes over byte rate, rounded up. 11026 / 11025 s is just over 1000 ms,
    // which gives 1001. With size 0xFFFFFFFF only the 5512 bytes present count: 5512 / 11025 s =
    // 499.95 ms, which gives 500. There is no length without a data chunk, with a zero byte rate,
    // with a cut-short format, with a RIFX header or with no bytes at all.
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<milliseconds> expected;
    } cases[] = {
        {"one second", riff(fmtChunk(11025) + chunk("data", second, 11025)), milliseconds(1000)},
        {"a part of a millisecond rounds up", riff(fmtChunk(11025) + chunk("data", second + 'x', 11026)),
         milliseconds(1001)},
        {"odd chunk before the format is skipped with its pad byte",
         riff(chunk("LIST", "abc", 3) + fmtChunk(11025) + chunk("data", second, 11025)), milliseconds(1000)},
        {"open data size counts what is there",
         riff(fmtChunk(11025) + chunk("data", second.left(5512), 0xFFFFFFFF)), milliseconds(500)},
        {"no data chunk", riff(fmtChunk(11025)), std::nullopt},
        {"no byte rate", riff(fmtChunk(0) + chunk("data", second, 11025)), std::nullopt},
        {"truncated format", riff(chunk("fmt ", QByteArray("\x01\x00", 2), 16)), std::nullopt},
        {"not a wave", QByteArray("RIFX") + QByteArray(40, '\0'), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::waveLength(c.bytes), c.expected);
    }
}

TEST(WaveLength, OfTheProgramsOwnSound) {
    // The program's own bundled wave must parse to a positive length.
    QFile f(ui::waveResourcePath("SD_FimOK"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto length = ui::waveLength(f.readAll());
    ASSERT_TRUE(length.has_value());
    EXPECT_GT(length->count(), 0);
}
