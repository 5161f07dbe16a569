/*
 * Sets up the temporary HOME before GoogleMock starts and tests run.
 */
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    vorrata::test::useTemporaryHome();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
