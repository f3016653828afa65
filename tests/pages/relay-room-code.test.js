// Room codes: what typing turns into, what the Connect button accepts, and how
// fresh codes are drawn.
import { describe, expect, it, vi } from 'vitest';
import {
  ROOM_CODE_ALPHABET,
  generateRoomCode,
  isValidRoomCode,
  normaliseRoomCode,
} from '../../pages/assets/control/relay/room-code.js';

describe('normaliseRoomCode', () => {
  it.each([
    ['qwe567rstu', 'QWE567RSTU'],
    ['  qwe-567 rstu\n', 'QWE567RSTU'],
    ['ABCDEFGHJKLMNPQ', 'ABCDEFGHJKLM'], // the first 12 are kept
    ['a-b-c-d-e-f-g-h-j-k-l-m-n', 'ABCDEFGHJKLM'], // counted after the separators go
    ['io01', 'IO01'], // not in the alphabet, but not removed: the check refuses them
    ['zoë_ß', 'ZOSS'], // upper-casing happens first, then everything outside A-Z 0-9 goes
    ['Ünïcödé', 'NCD'],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ])('%j becomes %j', (typed, code) => {
    expect(normaliseRoomCode(typed)).toBe(code);
  });
});

describe('isValidRoomCode', () => {
  it.each([
    ['ABCDEF', true], // 6, the shortest
    ['ABCDE', false],
    ['ABCDEFGHJKLM', true], // 12, the longest
    ['ABCDEFGHJKLMN', false],
    ['QWE567RSTU', true],
    ['23456789', true],
    ['ABCDEI', false], // I, O, 0 and 1 are left out of the alphabet
    ['ABCDEO', false],
    ['ABCDE0', false],
    ['ABCDE1', false],
    ['abcdef', false], // only normalised codes pass
    ['ABC DEF', false],
    ['ABCDEF\n', false],
    ['', false],
    [null, false],
    [123456, false],
  ])('%j → %s', (code, valid) => {
    expect(isValidRoomCode(code)).toBe(valid);
  });
});

describe('generateRoomCode', () => {
  it('maps each random byte to the symbol at byte modulo 32', () => {
    const bytes = [0, 31, 32, 63, 8, 40, 255, 224, 7, 100];
    const code = generateRoomCode((target) => target.set(bytes));
    expect(code).toBe('A9A9JJ9AHE');
  });

  it('draws 10 bytes from the cryptographic random source and always yields a valid code', () => {
    const spy = vi.spyOn(globalThis.crypto, 'getRandomValues');
    const codes = new Set();
    for (let i = 0; i < 200; i += 1) {
      const code = generateRoomCode();
      expect(code).toHaveLength(10);
      expect(isValidRoomCode(code)).toBe(true);
      expect(normaliseRoomCode(code)).toBe(code);
      codes.add(code);
    }
    expect(spy).toHaveBeenCalledTimes(200);
    expect(spy.mock.calls[0][0]).toBeInstanceOf(Uint8Array);
    expect(spy.mock.calls[0][0]).toHaveLength(10);
    expect(codes.size).toBe(200);
    spy.mockRestore();
  });

  it('uses the whole alphabet', () => {
    const all = Array.from({ length: 32 }, (_, i) => i);
    let round = 0;
    const seen = new Set();
    for (; round < 4; round += 1) {
      const slice = all.slice(round * 8, round * 8 + 8).concat([0, 0]);
      for (const ch of generateRoomCode((t) => t.set(slice))) seen.add(ch);
    }
    expect([...seen].sort().join('')).toBe([...ROOM_CODE_ALPHABET].sort().join(''));
  });
});
