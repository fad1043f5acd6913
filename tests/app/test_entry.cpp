#include "app/entry.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <gtest/gtest.h>

using namespace dyx;

TEST(Entry, OutsideAWorkingFolderShowsTheStopMessageAndEndsNormally) {
    test::Sandbox box;
    box.write(box.work() / "GO.EXE", "x");
    box.write(box.work() / "DYX.DBF", "x");
    box.write(box.work() / "genpd.app", "x"); // DYX.FPT is missing
    test::ScriptedKit kit;
    EXPECT_EQ(firstMissingHostFile(), "DYX.FPT");
    EXPECT_EQ(runEntry({}), 0);
    const auto boxes = kit.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, " Atenção");
    EXPECT_EQ(boxes[0].text, "Não foi encontrado o programa principal.\r\n\r\n"
                             " Por favor verifique se este Módulo se\r\n"
                             " encontra  instalado  na  mesma pasta\r\n"
                             " que o QuorDyx.\r\n\r\n"
                             "O programa irá agora ser encerrado !");
    box.write(box.work() / "dyx.fpt", "x");
    EXPECT_EQ(firstMissingHostFile(), "");
}
