// Several hosts on another relay node than the guest's page, the room shared
// through a real redis-server: the ids the page matches come from the node
// that delivers each message, and a host's leave crosses too.
import { afterAll, expect, test } from 'vitest';
import { openControl } from './control-harness.js';
import { usePagesInBrowser } from './support/use-pages.js';
import { sharedKeyFile, startNode, startRedis } from '../relay/support/cluster.js';
import { join } from '../relay/support/relay.js';
import { COMMANDS } from '../../pages/assets/shared/host-names.js';

const cluster = {};
const env = usePagesInBrowser({
  beforeLaunch: async (env) => {
    cluster.redis = await startRedis();
    cluster.key = sharedKeyFile();
    const origin = ['--allow-origin', new URL(env.server.url).origin];
    cluster.near = await startNode(cluster.redis, cluster.key.file, 'near', origin);
    cluster.far = await startNode(cluster.redis, cluster.key.file, 'far');
    return [`--host-rules=MAP 127.0.0.1:8787 127.0.0.1:${cluster.near.port}`];
  },
});
afterAll(async () => {
  await Promise.all([cluster.near?.stop(), cluster.far?.stop()]);
  await cluster.redis?.stop();
  cluster.key?.remove();
});

test("hosts on the other node: each mark names its host, and a host's leave forgets its marks", async () => {
  const code = 'HSTCLSTR2';
  const guest = await openControl(env.browser, env.server.url, { settings: { role: 'view', code, display: '2' } });
  await guest.click('#connect');
  await guest.waitFor(() => document.getElementById('dot').className === 'dot on');
  const ana = await join(cluster.far.base, code, 'point', 'Ana');
  const bo = await join(cluster.far.base, code, 'point', 'Bo');
  await guest.waitFor(
    () =>
      window.__vanteloTestHost.calls.filter((c) => c.name === 'log_line' && c.args.msg.startsWith('peer joined'))
        .length === 2,
  );

  ana.send({ k: 'p', x: 0.25, y: 0.5, a: 1, t: 1 });
  await guest.waitForCalls(COMMANDS.draw, 1);
  bo.send({ k: 'p', x: 0.75, y: 0.5, a: 1, t: 2 });
  await guest.waitForCalls(COMMANDS.draw, 2);
  expect((await guest.calls(COMMANDS.draw)).map((c) => c.args.payload)).toEqual([
    { x: 0.25, y: 0.5, a: 1, from: { id: ana.hello.you, slot: 0, name: 'Ana' } },
    { x: 0.75, y: 0.5, a: 1, from: { id: bo.hello.you, slot: 1, name: 'Bo' } },
  ]);

  ana.ws.close();
  await guest.waitForCalls(COMMANDS.forgetSender, 1);
  expect((await guest.calls(COMMANDS.forgetSender)).map((c) => c.args.payload)).toEqual([{ id: ana.hello.you }]);
  bo.send({ k: 'clr' });
  await guest.waitForCalls(COMMANDS.clearMarks, 1);
  expect((await guest.calls(COMMANDS.clearMarks))[0].args).toEqual({});

  expect(guest.errors).toEqual([]);
  bo.ws.close();
  await guest.close();
});
