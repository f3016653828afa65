import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { join, startRelay, waitFor } from './support/relay.js';

// The address the relay logged for the member `client`.
async function loggedAddress(relay, client) {
  const line = await waitFor(
    () => relay.log().match(new RegExp(`join room=\\w+ id=${client.hello.you} .* from (\\S+)`)),
    {
      what: 'the join line',
    },
  );
  return line[1];
}

describe('with --trust-forwarded-for', () => {
  let relay;
  beforeAll(async () => {
    relay = await startRelay(['--trust-forwarded-for']);
  });
  afterAll(() => relay.stop());

  // A proxy that appends its own header line (HAProxy's option forwardfor)
  // leaves the client's lines first: only the last entry of the last line
  // is the proxy's word.
  it.each([
    ['no header: the connection itself', undefined, '127.0.0.1'],
    ['one entry', '203.0.113.1', '203.0.113.1'],
    ['a list: its last entry', '203.0.113.1, 198.51.100.2', '198.51.100.2'],
    ['two lines: the last', ['203.0.113.1', '198.51.100.2'], '198.51.100.2'],
    ['two lines with lists: the last entry of the last', ['198.51.100.2', '203.0.113.1,192.0.2.3'], '192.0.2.3'],
    ['a last entry that is no address: the connection', ['203.0.113.1', '198.51.100.2, nonsense'], '127.0.0.1'],
    ['IPv6', '2001:db8::1', '2001:db8::1'],
  ])('%s', async (_, forwarded, expected) => {
    const headers = forwarded === undefined ? {} : { 'X-Forwarded-For': forwarded };
    const client = await join(relay.base, 'FWDFRM22', 'point', 'host', { headers });
    try {
      expect(await loggedAddress(relay, client)).toBe(expected);
    } finally {
      client.ws.close();
    }
  });
});

it('without --trust-forwarded-for ignores the header', async () => {
  const relay = await startRelay();
  try {
    const client = await join(relay.base, 'FWDFRM33', 'point', 'host', {
      headers: { 'X-Forwarded-For': '203.0.113.1' },
    });
    expect(await loggedAddress(relay, client)).toBe('127.0.0.1');
    client.ws.close();
  } finally {
    await relay.stop();
  }
});
