#pragma once
// The local end of a session, as after a logout answer or an expired session.

namespace till {

// Erases the session settings and the token, renews the cookie jar, and shows the sign-in
// screen with every other route removed. The device settings and the record store stay.
void performLocalLogout();

}  // namespace till
