// Text notes: the host's composer and the guest's inbox. The room flow calls
// into it at fixed points; until notes are built these calls do nothing.

// Start-up: the Stay/Fade choice.
export function restoreKeep() {}

// Every edit, Send, Clear, start-up, host peer update and teardown.
export function updateComposer() {}

// The teardown: the note being typed is finished with the connection.
export function dropCurrentMark() {}

// A "txt" message in role "view", after it went to the overlay.
export function showInboxNote() {}
