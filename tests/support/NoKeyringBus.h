#pragma once

namespace vorrata::test {

/**
 * For a test that needs a session without a keyring: in the test run, runs the current test
 * again in a child under a session bus of its own that starts no services, so no Secret
 * Service ever answers there (the test services' keyring included), expects it to pass and
 * answers true (the test then ends). In that child it answers false and the test goes on. The
 * child keeps the rest of the environment, the display among it.
 */
bool rerunWithoutAKeyring();

/**
 * The same bus, for a test that puts a keyring of its own on it (TestKeyring): no other
 * keyring answers there.
 */
bool rerunOnABusOfItsOwn();

} // namespace vorrata::test
