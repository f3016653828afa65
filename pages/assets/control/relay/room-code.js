// Room codes name a room on the relay. Anyone holding the code can join, so a
// fresh one comes from the cryptographic random source, and the alphabet leaves
// out I, O, 0 and 1, which people misread when they pass a code on by voice.

export const ROOM_CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
export const GENERATED_CODE_LENGTH = 10;
export const MIN_CODE_LENGTH = 6;
export const MAX_CODE_LENGTH = 12;

const VALID_CODE = new RegExp(`^[${ROOM_CODE_ALPHABET}]{${MIN_CODE_LENGTH},${MAX_CODE_LENGTH}}$`);

// `random` fills a byte array; tests pass their own, the page uses the platform's.
export function generateRoomCode(random = (bytes) => crypto.getRandomValues(bytes)) {
  const bytes = new Uint8Array(GENERATED_CODE_LENGTH);
  random(bytes);
  // 256 is a multiple of 32, so byte modulo 32 keeps every symbol equally likely.
  return Array.from(bytes, (b) => ROOM_CODE_ALPHABET[b % ROOM_CODE_ALPHABET.length]).join('');
}

// Turns whatever was typed or pasted ("qwe-567 rstu") into code form.
export function normaliseRoomCode(text) {
  return String(text ?? '')
    .toUpperCase()
    .replace(/[^A-Z0-9]/g, '')
    .slice(0, MAX_CODE_LENGTH);
}

// Expects a normalised code; I, O, 0 and 1 survive normalising but are refused here.
export function isValidRoomCode(code) {
  return typeof code === 'string' && VALID_CODE.test(code);
}
