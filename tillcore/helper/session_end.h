#pragma once
// The local end of a session, as after a logout answer or an expired session.

namespace till {

// Erases the session settings and the token, renews the cookie jar, and shows the sign-in
// screen with every other route removed. The device settings and the record store stay.
// When the erased session cannot be written, an error notice gives the reason; the token is
// gone all the same, so the next start counts the stored session as signed out.
void performLocalLogout();

}  // namespace till
